// The debug sink: off, a file, a daily file in a folder with its size cap, the environment
// override, whole lines from many threads; and random bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "nkos/NkOs.h"
#include "nkos/NkOsFile.h"
#include "os_test_support.h"

namespace {
using nkos_test::ReadText;
using nkos_test::TempDir;

// An empty value counts as unset. The same check splits the tests in two: those that choose their
// own sink skip when it returns true, and the override test skips when it returns false, so a
// single run covers just one side.
bool EnvSinkSet() {
  const char* env = std::getenv("NORKA_DEBUG_LOG");
  return env != nullptr && *env != '\0';
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Group 1 is the number in brackets, which the first test compares with CurrentThreadId, and group
// 2 is the text. For "2024-01-02 03:04:05.678 [42] hi" they are "42" and "hi". It is used with
// regex_match, so anything before the date fails the line.
const std::regex kLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(\d+)\] (.*))");

TEST(OsDebug, FileTargetLineForm) {
  if (EnvSinkSet()) GTEST_SKIP() << "NORKA_DEBUG_LOG overrides the sink";
  TempDir t;
  // The sink is shared by the whole process, so the test turns it off first rather than rely on
  // what ran before.
  nkos::SetDebugSink("");
  EXPECT_FALSE(nkos::DebugEnabled());
  nkos::DebugOutput("dropped");
  const std::string file = t / "debug.log";
  nkos::SetDebugSink(file);
  EXPECT_TRUE(nkos::DebugEnabled());
  nkos::DebugOutput("first line\n");  // the caller's line end is not doubled
  nkos::DebugOutput("中文 second");
  nkos::SetDebugSink("");
  nkos::DebugOutput("after off");
  const auto lines = Lines(ReadText(file));
  // Four calls were made, but only the two between setting the file and clearing the sink may
  // appear. A third line would mean that "dropped" or "after off" got through, or that the
  // caller's line end was doubled.
  ASSERT_EQ(lines.size(), 2u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, kLine)) << lines[0];
  EXPECT_EQ(m[1].str(), std::to_string(nkos::CurrentThreadId()));
  EXPECT_EQ(m[2].str(), "first line");
  ASSERT_TRUE(std::regex_match(lines[1], m, kLine));
  EXPECT_EQ(m[2].str(), "中文 second");
}

// Uses local time, so the date in the name changes at local midnight, not at UTC midnight. The
// name takes 20 characters plus the final NUL, which fits the 32-byte buffer.
std::string TodaysFile(const std::string& folder) {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char name[32];
  strftime(name, sizeof name, "nkdebug_%Y%m%d.log", &local);
  return folder + "/" + name;
}

TEST(OsDebug, FolderTargetDailyFileStopsAtItsCap) {
  if (EnvSinkSet()) GTEST_SKIP() << "NORKA_DEBUG_LOG overrides the sink";
  TempDir t;
  nkos::SetDebugSink(t.path() + "/");
  nkos::DebugOutput("into the daily file");
  const std::string daily = TodaysFile(t.path());
  EXPECT_EQ(Lines(ReadText(daily)).size(), 1u);

  // A daily file just below 64 MiB (sparse) takes no further line.
  TempDir full;
  const std::string fullDaily = TodaysFile(full.path());
  const int fd = open(fullDaily.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // The size becomes 67108864 - 10 = 67108854 bytes. The text written below is 34 bytes even
  // without its time stamp, so it cannot fit under the cap.
  ASSERT_EQ(ftruncate(fd, (64 << 20) - 10), 0);
  close(fd);
  nkos::SetDebugSink(full.path() + "/");
  nkos::DebugOutput("this line is longer than ten bytes");
  nkos::SetDebugSink("");
  // An unchanged size shows that the line was dropped whole, not cut down to the ten bytes left.
  EXPECT_EQ(nkos::FileSize(fullDaily), (64 << 20) - 10);
}

TEST(OsDebug, ThreadsWriteWholeLines) {
  if (EnvSinkSet()) GTEST_SKIP() << "NORKA_DEBUG_LOG overrides the sink";
  TempDir t;
  const std::string file = t / "threads.log";
  nkos::SetDebugSink(file);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([i] {
      // Each thread repeats a letter of its own, so a line mixed from two threads shows up as a
      // line with two letters.
      const std::string text(200, static_cast<char>('a' + i));
      for (int n = 0; n < 100; ++n) nkos::DebugOutput(text);
    });
  }
  for (auto& th : threads) th.join();
  nkos::SetDebugSink("");
  const auto lines = Lines(ReadText(file));
  ASSERT_EQ(lines.size(), 400u);
  for (const auto& l : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, kLine));
    const std::string text = m[2].str();
    // The first letter stands for the whole line. If the text were empty, text[0] would be NUL and
    // the comparison with 200 NULs would still fail.
    ASSERT_EQ(text, std::string(200, text[0]));
  }
}

TEST(OsDebug, EnvironmentOverridesTheCoresSink) {
  if (!EnvSinkSet()) GTEST_SKIP() << "runs in the variant with NORKA_DEBUG_LOG";
  const std::string file = std::getenv("NORKA_DEBUG_LOG");
  EXPECT_TRUE(nkos::DebugEnabled());
  nkos::SetDebugSink("");  // ignored
  EXPECT_TRUE(nkos::DebugEnabled());
  nkos::DebugOutput("kept by the environment's sink");
  const auto lines = Lines(ReadText(file));
  ASSERT_FALSE(lines.empty());
  // The file is not emptied first and may hold earlier lines, so only the last one is checked.
  EXPECT_NE(lines.back().find("kept by the environment's sink"), std::string::npos);
}

TEST(OsRandom, FillsBuffers) {
  unsigned char a[64] = {}, b[64] = {};
  ASSERT_TRUE(nkos::RandomBytes(a, sizeof a));
  ASSERT_TRUE(nkos::RandomBytes(b, sizeof b));
  // Two equal 64-byte results would in practice mean that the buffers were not filled, since both
  // start as zeros.
  EXPECT_NE(std::string(reinterpret_cast<char*>(a), 64),
            std::string(reinterpret_cast<char*>(b), 64));
  EXPECT_TRUE(nkos::RandomBytes(nullptr, 0));
  std::vector<unsigned char> big(1 << 20);
  EXPECT_TRUE(nkos::RandomBytes(big.data(), big.size()));
}
}  // namespace
