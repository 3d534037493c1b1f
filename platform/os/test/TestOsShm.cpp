// Named shared memory and semaphores across processes, the heartbeat thread, unlinking at exit.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "nkfcu/testkit/ForkAndRun.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsShm.h"

namespace {
// Unique per test process, as the log board's names are per host.
std::string UniqueName(const char* stem) {
  return std::string(stem) + std::to_string(getpid());
}

TEST(OsShm, CreateOpenAcrossAChild) {
  // The name is built before any fork and captured by the child, so both processes use the same
  // one; calling UniqueName inside the child would give another, as getpid() differs there.
  const std::string name = UniqueName("nkqrvLogT");
  // 524300 is the size of a log board: 12 header bytes plus 1024 slots of 512 bytes, so index
  // 524299 below is the last byte.
  auto board = nkos::SharedMemory::Create(name, 524300);
  ASSERT_NE(board, nullptr);
  ASSERT_EQ(board->Size(), 524300u);
  auto* bytes = static_cast<unsigned char*>(board->Data());
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[524299], 0);  // zero-filled
  std::memcpy(bytes, "from parent", 12);

  // The child reports through its exit code, since a failed EXPECT there would not reach this
  // process: 1 means the open or the size was wrong, 2 that the parent's text was not seen.
  const int code = nktest::ForkAndRun([&] {
    auto view = nkos::SharedMemory::Open(name, false);
    if (!view || view->Size() != 524300) return 1;
    auto* p = static_cast<char*>(view->Data());
    if (std::strcmp(p, "from parent") != 0) return 2;
    // The 11 bytes are ten characters and the NUL that the parent's string comparison needs.
    std::memcpy(p + 1000, "from child", 11);
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_STREQ(reinterpret_cast<char*>(bytes + 1000), "from child");

  auto readOnly = nkos::SharedMemory::Open(name, true);
  ASSERT_NE(readOnly, nullptr);
  EXPECT_STREQ(static_cast<char*>(readOnly->Data()), "from parent");

  // A name in use is refused whatever size is asked for, and the refused call must leave the first
  // block as it was, which the last check of this test also shows.
  EXPECT_EQ(nkos::SharedMemory::Create(name, 16), nullptr);
  EXPECT_EQ(nkos::GetLastError(), 183u);
  EXPECT_TRUE(nkos::SharedMemory::Unlink(name));
  EXPECT_EQ(nkos::SharedMemory::Open(name, true), nullptr);
  EXPECT_EQ(nkos::GetLastError(), 2u);
  // The mapping outlives the name.
  EXPECT_STREQ(reinterpret_cast<char*>(bytes), "from parent");
}

TEST(OsShm, NamesAreChecked) {
  const char* bad[] = {"", "a/b", "../x", "sp ace", ".", ".."};
  for (const char* n : bad) {
    SCOPED_TRACE(n);
    EXPECT_EQ(nkos::SharedMemory::Create(n, 16), nullptr);
    EXPECT_EQ(nkos::GetLastError(), 87u);
    // The error is checked after each call, before the next one can replace it.
    EXPECT_EQ(nkos::NamedSemaphore::Create(n, true), nullptr);
    EXPECT_EQ(nkos::GetLastError(), 87u);
  }
  // The error is the same for a name of 201 characters, one more than the monitor's own ValidName
  // accepts, and for a good name with a size of 0.
  EXPECT_EQ(nkos::SharedMemory::Create(std::string(201, 'a'), 16), nullptr);
  EXPECT_EQ(nkos::GetLastError(), 87u);
  EXPECT_EQ(nkos::SharedMemory::Create(UniqueName("zero"), 0), nullptr);
  EXPECT_EQ(nkos::GetLastError(), 87u);
}

TEST(OsSemaphore, SignalsNeverPileUp) {
  const std::string name = UniqueName("nkqrvHBET");
  auto sem = nkos::NamedSemaphore::Create(name, false);
  ASSERT_NE(sem, nullptr);
  EXPECT_FALSE(sem->Wait(0));
  EXPECT_EQ(nkos::GetLastError(), 1460u);
  // Two Sets without a Wait between them leave one signal: the first Wait takes it and the second
  // runs out of time.
  sem->Set();
  sem->Set();
  EXPECT_TRUE(sem->Wait(0));
  EXPECT_FALSE(sem->Wait(50));  // the second Set added nothing
  EXPECT_EQ(nkos::GetLastError(), 1460u);

  EXPECT_EQ(nkos::NamedSemaphore::Create(name, true), nullptr);
  EXPECT_EQ(nkos::GetLastError(), 183u);

  // Set by another process wakes a waiter here.
  const int code = nktest::ForkAndRun([&] {
    auto other = nkos::NamedSemaphore::Open(name);
    if (!other) return 1;
    nkos::Sleep(50);
    other->Set();
    return 0;
  });
  EXPECT_EQ(code, 0);
  // The child has already exited here; its signal stays in the semaphore until a Wait takes it.
  EXPECT_TRUE(sem->Wait(5000));
  EXPECT_TRUE(nkos::NamedSemaphore::Unlink(name));
  EXPECT_EQ(nkos::NamedSemaphore::Open(name), nullptr);
  EXPECT_EQ(nkos::GetLastError(), 2u);
}

TEST(OsSemaphore, CreatedSignalled) {
  const std::string name = UniqueName("nkqrvHBES");
  auto sem = nkos::NamedSemaphore::Create(name, true);
  ASSERT_NE(sem, nullptr);
  // The initial state counts as exactly one signal, so the first Wait succeeds and the second
  // finds nothing.
  EXPECT_TRUE(sem->Wait(0));
  EXPECT_FALSE(sem->Wait(0));
  nkos::NamedSemaphore::Unlink(name);
}

TEST(OsShm, UnlinkAtExitRemovesBothNamesOnNormalExit) {
  const std::string shm = UniqueName("nkqrvLogX");
  const std::string sem = UniqueName("nkqrvHBEX");
  const int code = nktest::ForkAndRun([&] {
    auto board = nkos::SharedMemory::Create(shm, 64);
    auto beat = nkos::NamedSemaphore::Create(sem, true);
    if (!board || !beat) return 1;
    nkos::UnlinkAtExit(shm, sem);
    // std::exit does not destroy the locals of this lambda, so the names cannot have gone through
    // the destructors of board and beat; their removal must come from the exit handler.
    std::exit(0);  // a normal exit runs the handler
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(nkos::SharedMemory::Open(shm, true), nullptr);
  EXPECT_EQ(nkos::GetLastError(), 2u);
  EXPECT_EQ(nkos::NamedSemaphore::Open(sem), nullptr);
  EXPECT_EQ(nkos::GetLastError(), 2u);
}

// Last in this file: it leaves a thread running for the rest of the process.
TEST(OsHeartbeat, SetsTheSemaphoreAgainAndAgain) {
  const std::string name = UniqueName("nkqrvHBEB");
  // Created without a signal, so each successful Wait below needs a Set from the heartbeat thread;
  // as signals do not pile up, four Waits prove four separate beats.
  auto sem = nkos::NamedSemaphore::Create(name, false);
  ASSERT_NE(sem, nullptr);
  nkos::StartHeartbeat(name, 50);
  for (int beat = 0; beat < 4; ++beat) {
    SCOPED_TRACE(beat);
    EXPECT_TRUE(sem->Wait(5000));
  }
  nkos::NamedSemaphore::Unlink(name);
}
}  // namespace
