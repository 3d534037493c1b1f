// Uploads from 8 threads at once, and from 4 processes over one install folder that count from the
// same number at the same tick: every upload gets its own file id and file, and every file holds
// exactly the bytes that were posted for it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <vector>

#include "QueryTestKit.h"
#include "nkcore/testkit/TestSupport.h"
#include "nkfcu/testkit/Scoped.h"
#include "nkquery/Uploads.h"
#include "uploads/TempUploads.h"

// Both tests give every upload contents that can be computed from who made it, then compare the
// stored files with them. The first collects ids and bytes per thread and reads them after the
// join. The second forks children that inherit the same counter and pass their ids back through
// one text file each, which the parent reads once all children have ended. Ids are gathered in
// sets, so a repeated one shows in the set's size.
TEST(UploadsConcurrency, EightThreadsGetDistinctIdsAndWholeFiles) {
  constexpr int kThreads = 8, kEach = 25;
  std::vector<std::vector<std::pair<std::string, std::vector<uint8_t>>>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &made] {
      for (int i = 0; i < kEach; ++i) {
        // Sizes differ for each pair of t and i, as t stays below 97: thread 2, upload 3 posts
        // 1293 bytes of value 65. Swapped files therefore cannot compare equal.
        std::vector<uint8_t> bytes(static_cast<size_t>(1000 + 97 * i + t),
                                   static_cast<uint8_t>(t * 31 + i));
        uint32_t len = 0;
        char* answer = nkquery::UploadTempFile(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                               "f.bin", "application/octet-stream", &len);
        const std::string text = querytest::Text(answer, nullptr);
        // The outer vector has its full size before the threads start and each thread appends only
        // to its own entry, so no lock is needed.
        made[static_cast<size_t>(t)].emplace_back(
            nlohmann::json::parse(text).value("FileId", std::string()), std::move(bytes));
      }
    });
  }
  for (auto& th : threads) th.join();

  std::set<std::string> ids;
  std::set<int> numbers;
  const auto folder = nktest::TestInstall::Init().Root() / "upTemp";
  for (const auto& list : made) {
    for (const auto& [id, bytes] : list) {
      ASSERT_FALSE(id.empty());
      ids.insert(id);
      numbers.insert(std::stoi(id));
      std::ifstream in(folder / id, std::ios::binary);
      const std::vector<uint8_t> stored{std::istreambuf_iterator<char>(in), {}};
      EXPECT_EQ(stored, bytes) << id;
      nkquery::TempUploadRecord record;
      EXPECT_TRUE(nkquery::FindTempUpload(std::stoi(id), CNkString::FromUtf8(id), record)) << id;
    }
  }
  EXPECT_EQ(ids.size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(numbers.size(), static_cast<size_t>(kThreads * kEach));
  // With 200 distinct numbers, a lowest of 1 and a highest of 200 mean no gaps. This holds in
  // either test order, as the other test uploads only in its children.
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), kThreads * kEach);
}

// Parent and child both call this, as the child's memory is not shared. Process 2, upload 5 gives
// 565 bytes of value 85. The step of 40 exceeds the 20 uploads, so no two processes share a value.
std::vector<uint8_t> BytesOf(int process, int upload) {
  return std::vector<uint8_t>(static_cast<size_t>(500 + 13 * upload),
                              static_cast<uint8_t>(process * 40 + upload));
}

TEST(UploadsConcurrency, ProcessesCountingAlikeNeverShareAFile) {
  constexpr int kProcesses = 4, kEach = 20;
  const auto folder = nktest::TestInstall::Init().Root() / "upTemp";
  const auto results = nktest::Folder("ids");
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      nktest::ScopedFakeClock clock(1700000000, 0xABC);  // one tick for every process
      std::ofstream out(results / std::to_string(p));
      for (int i = 0; i < kEach; ++i) {
        const std::vector<uint8_t> bytes = BytesOf(p, i);
        uint32_t len = 0;
        const std::string text = querytest::Text(nkquery::UploadTempFile(
            bytes.data(), static_cast<uint32_t>(bytes.size()), "p", "q", &len));
        // A refused upload is written as a dash, which the parent rejects below.
        out << nlohmann::json::parse(text).value("FileId", std::string("-")) << "\n";
      }
      // _exit does not flush C++ streams, so the file must be closed first; a failed write then
      // shows in the exit status.
      out.close();
      ::_exit(out ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::string> ids;
  for (int p = 0; p < kProcesses; ++p) {
    std::ifstream in(results / std::to_string(p));
    std::string id;
    // A list that ends early is not noticed here but in the total of 80 below.
    for (int i = 0; i < kEach && std::getline(in, id); ++i) {
      ASSERT_NE(id, "-");
      // The insert reports false when another process has already answered this id.
      EXPECT_TRUE(ids.insert(id).second) << id << " answered twice";
      std::ifstream file(folder / id, std::ios::binary);
      const std::vector<uint8_t> stored{std::istreambuf_iterator<char>(file), {}};
      EXPECT_EQ(stored, BytesOf(p, i)) << id;
    }
  }
  EXPECT_EQ(ids.size(), static_cast<size_t>(kProcesses * kEach));
}
