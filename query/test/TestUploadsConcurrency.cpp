// Uploads from 8 threads at once: every one gets its own number and file, and every file holds
// exactly the bytes its thread posted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <vector>

#include "QueryTestKit.h"
#include "nkcore/testkit/TestSupport.h"
#include "nkquery/Uploads.h"
#include "uploads/TempUploads.h"

TEST(UploadsConcurrency, EightThreadsGetDistinctIdsAndWholeFiles) {
  constexpr int kThreads = 8, kEach = 25;
  std::vector<std::vector<std::pair<std::string, std::vector<uint8_t>>>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &made] {
      for (int i = 0; i < kEach; ++i) {
        std::vector<uint8_t> bytes(static_cast<size_t>(1000 + 97 * i + t),
                                   static_cast<uint8_t>(t * 31 + i));
        bytes[0] = static_cast<uint8_t>(t);
        uint32_t len = 0;
        char* answer = nkquery::UploadTempFile(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                               "f.bin", "application/octet-stream", &len);
        const std::string text = querytest::Text(answer, nullptr);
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
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), kThreads * kEach);
}
