// Error numbers, the clock and its test override, thread and process ids.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "nkos/NkOs.h"

namespace {
// Checks the mapping from errno to error codes, the per-thread last error, the clock with its
// override, and the cached thread id across threads and a fork. The error and clock tests change
// state that lives outside them, so the clock test switches its override off before it ends.
struct ErrnoCase {
  int e;
  uint32_t code;
};
// Several errno values share a code, so the mapping cannot be reversed. The high bit matters for
// EPIPE: its Linux number is 32, which alone would read as the code for EBUSY.
const ErrnoCase kErrnoCases[] = {
    {0, 0},
    {ENOENT, 2},
    {ENOTDIR, 3},
    {EMFILE, 4},
    {ENFILE, 4},
    {EACCES, 5},
    {EPERM, 5},
    {EISDIR, 5},
    {EBADF, 6},
    {ENOMEM, 8},
    {EAGAIN, 8},
    {EROFS, 19},
    {EBUSY, 32},
    {ETXTBSY, 32},
    {EINVAL, 87},
    {ESRCH, 87},
    {ENOSPC, 112},
    {EDQUOT, 112},
    {ENOTEMPTY, 145},
    {EEXIST, 183},
    {ENOEXEC, 193},
    {ENAMETOOLONG, 206},
    {EIO, 1117},
    // Without a Win32 counterpart: the customer bit keeps it apart from every Win32 number.
    {EPIPE, 0x20000000u + EPIPE},
    {ETIMEDOUT, 0x20000000u + ETIMEDOUT},
};

TEST(OsErrors, ErrnoTable) {
  for (const auto& c : kErrnoCases) {
    SCOPED_TRACE(c.e);
    EXPECT_EQ(nkos::FromErrno(c.e), c.code);
  }
}

TEST(OsErrors, LastErrorIsPerThread) {
  nkos::SetLastError(183);
  // Starts at 1 so that the expected 0 can only come from the new thread's own last error.
  uint32_t seenInOther = 1;
  std::thread t([&] {
    seenInOther = nkos::GetLastError();
    nkos::SetLastError(5);
  });
  t.join();
  EXPECT_EQ(seenInOther, 0u);
  EXPECT_EQ(nkos::GetLastError(), 183u);
}

TEST(OsClock, FakeClockOverridesAndRestores) {
  const int64_t realNow = nkos::Now();
  // The tick value lies just above 32 bits, so the short counter must drop the high part and
  // answer 5.
  nkos::SetFakeClock(true, 0x1'0000'0005ull, 1714566645);
  EXPECT_EQ(nkos::GetTickCount64(), 0x1'0000'0005ull);
  EXPECT_EQ(nkos::GetTickCount(), 5u);  // truncated to 32 bits, as callers expect it to wrap
  EXPECT_EQ(nkos::Now(), 1714566645);
  nkos::SetFakeClock(false, 0, 0);
  // The real time was read before the override, so a clock still faked or running backwards would
  // show here, if the faked time is the earlier one.
  EXPECT_GE(nkos::Now(), realNow);
  EXPECT_GT(nkos::GetTickCount64(), 0u);
}

TEST(OsClock, SleepWaitsAtLeastItsTime) {
  const uint64_t t0 = nkos::GetTickCount64();
  nkos::Sleep(30);
  EXPECT_GE(nkos::GetTickCount64() - t0, 30u);
}

TEST(OsThreads, ThreadIdsAreKernelIds) {
  const uint32_t mine = nkos::CurrentThreadId();
  EXPECT_EQ(mine, static_cast<uint32_t>(gettid()));
  EXPECT_EQ(nkos::CurrentThreadId(), mine);
  uint32_t other = 0;
  std::thread t([&] { other = nkos::CurrentThreadId(); });
  t.join();
  // The main thread is still alive, so the kernel cannot have given its id to the other thread.
  EXPECT_NE(other, mine);
  EXPECT_NE(other, 0u);
  EXPECT_EQ(nkos::CurrentProcessId(), static_cast<uint32_t>(getpid()));
}

TEST(OsThreads, ForkedChildSeesItsOwnIds) {
  // With an empty cache the child would look up its id afresh and pass even if the fork handler
  // did nothing.
  ASSERT_NE(nkos::CurrentThreadId(), 0u);  // fill the cache before the fork
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool ok = nkos::CurrentThreadId() == static_cast<uint32_t>(gettid()) &&
                    nkos::CurrentProcessId() == static_cast<uint32_t>(getpid());
    // The child reports through its exit status, since its memory is separate from the parent's.
    // _exit skips the exit handlers and stream flushing inherited from the test runner.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The exit code means something only if the child ended normally, so a crash by signal fails
  // too.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
}  // namespace
