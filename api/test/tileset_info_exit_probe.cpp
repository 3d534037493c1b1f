// Starts the all-classes statistics job of each data source named on the command line through
// the library's exports and returns from main while the workers still walk the classes, as a
// host does when it shuts down during a job.
//   tileset_info_exit_probe <progress to wait for> <data source>...
// Exit codes: 0 the process ended while the jobs ran; 2 bad arguments; 3 a job did not start;
// 4 the first job finished first (the database is too small for the probe).
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "norka/NorkaTileset.h"

namespace {
nlohmann::json Poll(const char* source) {
  char* answer = nkGetAllTilesetInfoJsonA(source, false);
  nlohmann::json json = nlohmann::json::parse(answer != nullptr ? answer : "null", nullptr, false);
  nkFreeMem(answer);
  return json;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int wanted = std::atoi(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const nlohmann::json first = Poll(argv[i]);
    if (!first.is_object() || first.value("progress", -1) != 0) return 3;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (wanted > 0) {
    const nlohmann::json now = Poll(argv[2]);
    if (!now.is_object() || !now.contains("progress")) return 4;
    if (now.value("progress", 0) >= wanted) break;
    if (std::chrono::steady_clock::now() > deadline) return 4;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}
