// The threads of adders of the concurrency tests, and the file of what they kept.
#include <atomic>
#include <fstream>
#include <thread>

#include "WorkspaceTestKit.h"

namespace nkwstest {

int RunAdders(int threads, int adds, const AddItem& add, const fs::path& lineFile) {
  // One list per thread, so the adders share nothing but the failure count.
  std::vector<std::vector<std::string>> kept(static_cast<size_t>(threads));
  std::atomic<int> failures{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (int i = 0; i < adds; ++i) {
        if (std::optional<std::string> line = add(t, i)) {
          kept[static_cast<size_t>(t)].push_back(std::move(*line));
        } else {
          ++failures;
        }
      }
    });
  }
  for (std::thread& th : pool) th.join();
  std::ofstream out(lineFile);
  for (const auto& lines : kept)
    for (const std::string& line : lines) out << line << "\n";
  return failures.load() == 0 ? 0 : 1;
}

std::vector<int> ReadIds(const fs::path& file) {
  std::vector<int> ids;
  std::ifstream in(file);
  for (int id; in >> id;) ids.push_back(id);
  return ids;
}

}  // namespace nkwstest
