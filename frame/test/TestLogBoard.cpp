// The process's log board through the frame's functions: its names, the shared memory the real
// monitor program reads (its snapshot shows what was written), the heartbeat, and a second
// process reading the board while threads write.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board_reader.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/testkit/ForkAndRun.h"
#include "nkfcu/testkit/TempFolder.h"
#include "nkframe/LogBoard.h"
#include "nkos/NkOsShm.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The install folder of this process, holding the monitor program; set before the board starts.
class BoardHome : public ::testing::Environment {
 public:
  void SetUp() override {
    m_home = std::make_unique<nktest::TempFolder>();
    fs::create_symlink(NK_MONITOR_PATH, m_home->Path() / "NorkaMonitor");
    ::setenv("NORKA_HOME", m_home->Path().c_str(), 1);
  }
  static fs::path Path() { return fs::path(std::getenv("NORKA_HOME")); }

 private:
  std::unique_ptr<nktest::TempFolder> m_home;
};
[[maybe_unused]] auto* const g_home = ::testing::AddGlobalTestEnvironment(new BoardHome);

struct Names {
  std::string board, heartbeat;
};
Names BoardNames() {
  char* param = nkframe::GetLogParam();
  std::string text = param;
  nkFreeMem(param);
  const size_t comma = text.find(',');
  return {text.substr(0, comma), comma == std::string::npos ? "" : text.substr(comma + 1)};
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(LogBoard, NamesShareOneTickValue) {
  const Names n = BoardNames();
  std::smatch b, h;
  ASSERT_TRUE(std::regex_match(n.board, b, std::regex("nkqrvLog([0-9A-F]{1,8})"))) << n.board;
  ASSERT_TRUE(std::regex_match(n.heartbeat, h, std::regex("nkqrvHBE([0-9A-F]{1,8})")))
      << n.heartbeat;
  EXPECT_EQ(b[1], h[1]);
  // The answer is a 64-byte buffer: everything after the text is zero.
  char* param = nkframe::GetLogParam();
  for (size_t i = std::strlen(param); i < 64; ++i) EXPECT_EQ(param[i], 0) << i;
  nkFreeMem(param);

  std::unique_ptr<nkos::SharedMemory> shm = nkos::SharedMemory::Open(n.board, true);
  ASSERT_TRUE(shm);
  EXPECT_EQ(shm->Size(), nkboard::kBoardBytes);
  EXPECT_TRUE(nkboard::HeaderValid(static_cast<const uint8_t*>(shm->Data()), shm->Size()));
  EXPECT_TRUE(nkos::NamedSemaphore::Open(n.heartbeat) != nullptr);
}

TEST(LogBoard, TheMonitorShowsWhatIsWritten) {
  const Names n = BoardNames();
  nkframe::RemoveAllLog();
  const uint32_t first = nkframe::AddLog("loading city");
  const uint32_t second = nkframe::AddLog("tile 7 built");
  const uint32_t third = nkframe::AddLog("gone soon");
  nkframe::RemoveLog(third);
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(third, first + 2);

  std::unique_ptr<nkos::SharedMemory> shm = nkos::SharedMemory::Open(n.board, true);
  ASSERT_TRUE(shm);
  const auto live = nkboard::LiveSlots(static_cast<const uint8_t*>(shm->Data()));
  ASSERT_EQ(live.size(), 2u);

  // The snapshot lists slots in slot order, which is id order unless the ring wraps between them.
  std::string a = std::to_string(first) + "\tloading city\n";
  std::string b = std::to_string(second) + "\ttile 7 built\n";
  const std::string expected = (first & 0x3FF) < (second & 0x3FF) ? a + b : b + a;
  const fs::path snapshot = BoardHome::Path() / "log" / ("NorkaMonitor-" + n.board + ".txt");
  const auto end = Clock::now() + std::chrono::seconds(10);
  std::string seen;
  while (Clock::now() < end && (seen = ReadFile(snapshot)) != expected)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(seen, expected);
}

// A reader in another process checks what holds at any moment, however the writers interleave:
// the header stands, every slot's last text byte is zero, and a slot holds an id of its own.
int ReadWhileWritten(const std::string& board, nktest::ChildProcess& self) {
  std::unique_ptr<nkos::SharedMemory> shm = nkos::SharedMemory::Open(board, true);
  if (!shm) return 2;
  const auto* data = static_cast<const uint8_t*>(shm->Data());
  self.SendToParent('r');
  int rounds = 0;
  while (!self.ReceiveFromParent(0)) {
    if (!nkboard::HeaderValid(data, shm->Size())) return 3;
    for (uint32_t i = 0; i < nkboard::kSlotCount; ++i) {
      const uint8_t* slot = nkboard::SlotAt(data, i);
      const uint32_t id = nkboard::ReadU32(slot);
      if ((id & 0x3FF) != i && id != 0) return 4;
      if (slot[4 + nkboard::kTextBytes - 1] != 0) return 5;
    }
    ++rounds;
  }
  return rounds > 0 ? 0 : 6;
}

TEST(LogBoard, AnotherProcessReadsWhileThreadsWrite) {
  const Names n = BoardNames();
  nktest::ChildProcess reader(
      [&](nktest::ChildProcess& self) { return ReadWhileWritten(n.board, self); });
  ASSERT_TRUE(reader.Started());
  ASSERT_TRUE(reader.ReceiveFromChild(10000));
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([t] {
      const std::string longText(600, static_cast<char>('a' + t));
      for (int i = 0; i < 3000; ++i) {
        const uint32_t id = nkframe::AddLog(i % 2 ? longText.c_str() : "short");
        if (i % 5 == 0) nkframe::RemoveLog(id);
        if (i % 700 == 0) nkframe::RemoveAllLog();
      }
    });
  }
  for (auto& w : writers) w.join();
  reader.SendToChild('q');
  EXPECT_EQ(reader.Wait(), 0);
}
}  // namespace
