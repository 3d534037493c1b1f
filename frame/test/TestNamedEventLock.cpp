// CNamedEventLock between threads and processes: exclusion, a time-out that answers "not held",
// release on destroy, a holder killed by SIGKILL freeing its waiter, and a lock that cannot be
// opened holding nothing. Also the first use of the table lock from two threads at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <latch>
#include <string>
#include <thread>

#include "nkframe/CNamedEventLock.h"
#include "nkframe/GlobalSection.h"

namespace {
using namespace std::chrono_literals;

// True when another holder could take the lock right now (and gives it back at once).
bool IsFree(std::u16string_view name) {
  CNamedEventLock probe;
  return probe.Acquire(name, 0);
}

TEST(NamedEventLock, SecondThreadWaitsUntilTheFirstReleases) {
  const std::u16string name = u"nkProjContent_depot_threads";
  CNamedEventLock first;
  ASSERT_TRUE(first.Acquire(name, 1000));
  std::atomic<bool> released{false};
  std::atomic<bool> sawRelease{false};
  std::thread second([&] {
    CNamedEventLock lock;
    bool held = lock.Acquire(name);  // no time-out
    sawRelease = held && released.load();
  });
  std::this_thread::sleep_for(50ms);
  released = true;
  first.Release();
  second.join();
  EXPECT_TRUE(sawRelease);
  EXPECT_FALSE(first.IsHeld());
}

TEST(NamedEventLock, TimeOutAnswersNotHeldAndLeavesTheHolderAlone) {
  const std::u16string name = u"norka_Main_P01_prjData";
  CNamedEventLock holder;
  ASSERT_TRUE(holder.Acquire(name, 1000));
  std::thread late([&] {
    CNamedEventLock waiter;
    EXPECT_FALSE(waiter.Acquire(name, 30));
    EXPECT_FALSE(waiter.IsHeld());
    waiter.Release();  // owes nothing: must not free the real holder's lock
  });
  late.join();
  EXPECT_FALSE(IsFree(name));
  EXPECT_TRUE(holder.IsHeld());
  holder.Release();
  EXPECT_TRUE(IsFree(name));
}

TEST(NamedEventLock, NotReentrantOnOneObjectButASecondObjectWaits) {
  const std::u16string name = u"nkRPC_depot_plans";
  CNamedEventLock lock;
  ASSERT_TRUE(lock.Acquire(name, 1000));
  EXPECT_TRUE(lock.Acquire(name, 0));  // already held by this object: nothing happens
  CNamedEventLock other;               // same thread, other object: waits like anyone
  EXPECT_FALSE(other.Acquire(name, 20));
  lock.Release();
  EXPECT_TRUE(IsFree(name));  // one Release was enough
}

TEST(NamedEventLock, DestroyReleases) {
  const std::u16string name = u"nkDynLabel_depot_7";
  {
    CNamedEventLock lock(true);
    ASSERT_TRUE(lock.Acquire(name, 1000));
  }
  EXPECT_TRUE(IsFree(name));
  // An owner that releases explicitly clears releaseOnDestroy; the lock still cannot outlive
  // the holder, since closing it gives it back (a lock nobody could ever release otherwise).
  {
    CNamedEventLock lock(false);
    ASSERT_TRUE(lock.Acquire(name, 1000));
    EXPECT_FALSE(IsFree(name));
  }
  EXPECT_TRUE(IsFree(name));
}

TEST(NamedEventLock, UnopenableLockHoldsNothing) {
  CNamedEventLock lock;
  EXPECT_FALSE(lock.Acquire(u"", 0));  // no name: nothing to open
  EXPECT_FALSE(lock.IsHeld());
  lock.Release();  // nothing to give back
}

// The lock folder is read once per process, so this case runs as its own test entry with
// NORKA_LOCK_DIR below a file (see CMakeLists.txt); every open then fails.
TEST(NamedEventLockNoFolder, HoldsNothing) {
  if (!std::getenv("NK_TEST_LOCK_DIR_IS_FILE")) GTEST_SKIP() << "run by its own test entry";
  CNamedEventLock blocked;
  EXPECT_FALSE(blocked.Acquire(u"nkRPC_x_y", 0));
  EXPECT_FALSE(blocked.IsHeld());
  blocked.Release();
}

// A child that takes the lock, reports through the pipe and waits to be told to go (or killed).
pid_t ForkHolder(const std::u16string& name, int toParent[2], int toChild[2]) {
  pid_t pid = fork();
  if (pid == 0) {
    close(toParent[0]);
    close(toChild[1]);
    CNamedEventLock lock;
    char ok = lock.Acquire(name, 5000) ? 'H' : 'F';
    if (write(toParent[1], &ok, 1) != 1) _exit(2);
    char go;
    if (read(toChild[0], &go, 1) != 1) _exit(3);
    lock.Release();
    _exit(0);
  }
  close(toParent[1]);
  close(toChild[0]);
  return pid;
}

TEST(NamedEventLock, TwoProcessesExcludeEachOther) {
  const std::u16string name = u"tud02852318pl";
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  pid_t pid = ForkHolder(name, toParent, toChild);
  ASSERT_GT(pid, 0);
  char state = 0;
  ASSERT_EQ(read(toParent[0], &state, 1), 1);
  ASSERT_EQ(state, 'H');
  CNamedEventLock here;
  EXPECT_FALSE(here.Acquire(name, 50));  // the child holds it
  char go = 'g';
  ASSERT_EQ(write(toChild[1], &go, 1), 1);
  EXPECT_TRUE(here.Acquire(name, 10000));
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(toParent[0]);
  close(toChild[1]);
}

TEST(NamedEventLock, KilledHolderFreesItsWaiter) {
  const std::u16string name = u"nkProjContent_depot_killed";
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  pid_t pid = ForkHolder(name, toParent, toChild);
  ASSERT_GT(pid, 0);
  char state = 0;
  ASSERT_EQ(read(toParent[0], &state, 1), 1);
  ASSERT_EQ(state, 'H');
  std::atomic<bool> waiting{false};
  bool held = false;
  std::thread waiter([&] {
    CNamedEventLock lock;
    waiting = true;
    // Far longer than a kill takes: true proves the kill freed the lock, not the time-out.
    held = lock.Acquire(name, 20000);
  });
  while (!waiting) std::this_thread::yield();
  std::this_thread::sleep_for(30ms);
  kill(pid, SIGKILL);
  waiter.join();
  EXPECT_TRUE(held);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  close(toParent[0]);
  close(toChild[1]);
}

TEST(GlobalSection, FirstUseFromTwoThreadsEntersOneAfterTheOther) {
  std::latch start(2);
  std::atomic<int> inside{0}, entered{0}, overlaps{0};
  auto body = [&] {
    start.arrive_and_wait();
    LockGlobalSection();
    if (inside.fetch_add(1) != 0) ++overlaps;
    std::this_thread::sleep_for(5ms);
    inside.fetch_sub(1);
    ++entered;
    UnlockGlobalSection();
  };
  std::thread a(body), b(body);
  a.join();
  b.join();
  EXPECT_EQ(entered, 2);
  EXPECT_EQ(overlaps, 0);
}
}  // namespace
