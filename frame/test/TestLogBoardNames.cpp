// How the board finds its names when they exist already (a crashed host, or two hosts started in
// the same millisecond), and that it falls back to a private board when none can be had. Each
// case runs in a child process, since the board is made once per process; the clock is fixed so
// the names are known in advance.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board_reader.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/testkit/ForkAndRun.h"
#include "nkfcu/testkit/Scoped.h"
#include "nkfcu/testkit/TempFolder.h"
#include "nkframe/LogBoard.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsShm.h"

namespace {
std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%X", v);
  return b;
}

// A tick value of its own for each case, so cases and parallel test processes never meet.
uint32_t TickFor(int caseNo) {
  return 0x70000000u + (nkos::CurrentProcessId() & 0xFFFFu) * 0x100u +
         static_cast<uint32_t>(caseNo) * 0x20u;
}

struct Taken {
  std::vector<std::unique_ptr<nkos::SharedMemory>> boards;
  std::vector<std::string> names;
  ~Taken() {
    for (const auto& n : names) nkos::SharedMemory::Unlink(n);
  }
  void Board(uint32_t tick) {
    const std::string name = "nkqrvLog" + Hex(tick);
    boards.push_back(nkos::SharedMemory::Create(name, 64));
    names.push_back(name);
  }
};

void UnlinkBoth(uint32_t tick) {
  nkos::SharedMemory::Unlink("nkqrvLog" + Hex(tick));
  nkos::NamedSemaphore::Unlink("nkqrvHBE" + Hex(tick));
}

class LogBoardNames : public ::testing::Test {
 protected:
  // No monitor in this install folder: the board must not depend on it.
  nktest::TempFolder m_home;
  nktest::ScopedEnv m_env{"NORKA_HOME", m_home.Path().string()};
};

TEST_F(LogBoardNames, TakesTheNextTickWhenANameExists) {
  const uint32_t tick = TickFor(0);
  Taken taken;
  taken.Board(tick);  // left behind by another host
  const int code = nktest::ForkAndRun([&] {
    nktest::ScopedFakeClock clock(1700000000, tick);
    char* param = nkframe::GetLogParam();
    const std::string expected = "nkqrvLog" + Hex(tick + 1) + ",nkqrvHBE" + Hex(tick + 1);
    const bool namesOk = expected == param;
    nkFreeMem(param);
    if (!namesOk) return 1;
    // The heartbeat of the first tick was given back when its board could not be had.
    if (nkos::NamedSemaphore::Open("nkqrvHBE" + Hex(tick))) return 2;
    auto shm = nkos::SharedMemory::Open("nkqrvLog" + Hex(tick + 1), true);
    if (!shm || !nkboard::HeaderValid(static_cast<const uint8_t*>(shm->Data()), shm->Size()))
      return 3;
    if (nkframe::AddLog("first") != 0) return 4;
    return 0;
  });
  UnlinkBoth(tick + 1);
  EXPECT_EQ(code, 0);
}

TEST_F(LogBoardNames, FallsBackToAPrivateBoard) {
  const uint32_t tick = TickFor(1);
  Taken taken;
  for (uint32_t i = 0; i < 16; ++i) taken.Board(tick + i);
  const int code = nktest::ForkAndRun([&] {
    nktest::ScopedFakeClock clock(1700000000, tick);
    // On a private board the exports answer as they do on the shared one.
    if (nkframe::AddLog(nullptr) != 0) return 1;
    if (nkframe::AddLog("a") != 0 || nkframe::AddLog("b") != 1) return 2;
    nkframe::RemoveLog(1);
    nkframe::RemoveAllLog();
    char* param = nkframe::GetLogParam();
    const bool hasNames = std::strncmp(param, "nkqrvLog", 8) == 0;
    nkFreeMem(param);
    return hasNames ? 0 : 3;
  });
  EXPECT_EQ(code, 0);
  // Nothing was written into the boards of others.
  for (const auto& b : taken.boards) {
    ASSERT_TRUE(b);
    const auto* p = static_cast<const uint8_t*>(b->Data());
    for (size_t i = 0; i < b->Size(); ++i) ASSERT_EQ(p[i], 0);
  }
  for (uint32_t i = 0; i < 16; ++i)
    EXPECT_FALSE(nkos::NamedSemaphore::Open("nkqrvHBE" + Hex(tick + i))) << i;
}
}  // namespace
