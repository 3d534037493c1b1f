// NamedLock: exclusion between holders of one process, threads and processes; time-outs; a
// holder killed while holding; lock-file names.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>
#include <thread>

#include "nkfcu/NkStringUtils.h"
#include "nkfcu/testkit/ForkAndRun.h"
#include "nkfcu/testkit/Scoped.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsFile.h"
#include "nkos/NkOsLock.h"
#include "nkos/NkOsProcess.h"
#include "os_test_support.h"

namespace {
using nktest::ChildProcess;
using Ms = std::chrono::milliseconds;

uint64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - since).count());
}

struct NameCase {
  std::u16string name;
  std::string file;
};
const NameCase kNameCases[] = {
    {u"norka_Main_P01_prjData", "norka_Main_P01_prjData.lock"},
    {u"nkRPC_仓库_a\\b", "nkRPC_%E4%BB%93%E5%BA%93_a%5Cb.lock"},
    {u"tud02852318pl", "tud02852318pl.lock"},
    {u"NorkaTileBuffer", "NorkaTileBuffer.lock"},
    {u"a.b-c", "a.b-c.lock"},
    {u".hidden", "%2Ehidden.lock"},  // never a hidden file
    {u"..", "%2E..lock"},
    {u"a/b", "a%2Fb.lock"},  // never a path
    {u"a%2Fb", "a%252Fb.lock"},
    {u"x y:z", "x%20y%3Az.lock"},
};

TEST(OsLockNames, EscapingTable) {
  for (const auto& c : kNameCases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(nkos::NamedLock::LockFileName(c.name), c.file);
  }
}

TEST(OsLockNames, LongNamesAreCutAndHashed) {
  const std::u16string exact(200, u'a');  // 200 bytes escaped: kept whole
  EXPECT_EQ(nkos::NamedLock::LockFileName(exact), std::string(200, 'a') + ".lock");

  const std::u16string longer(201, u'a');
  const std::string f = nkos::NamedLock::LockFileName(longer);
  ASSERT_EQ(f.size(), 150u + 1 + 16 + 5);
  EXPECT_EQ(f.substr(0, 151), std::string(150, 'a') + "~");
  EXPECT_EQ(f.find_first_not_of("0123456789ABCDEF", 151), 167u);

  // Names that differ only past the cut still get different files.
  EXPECT_NE(f, nkos::NamedLock::LockFileName(std::u16string(200, u'a') + u"b"));

  // The cut never splits a "%XX": 148 letters then "仓" (escaped bytes 149..157).
  for (size_t lead = 147; lead <= 150; ++lead) {
    SCOPED_TRACE(lead);
    const std::u16string name = std::u16string(lead, u'a') + std::u16string(30, u'仓');
    const std::string file = nkos::NamedLock::LockFileName(name);
    const size_t tilde = file.find('~');
    ASSERT_NE(tilde, std::string::npos);
    EXPECT_LE(tilde, 150u);
    EXPECT_GE(tilde, 148u);
    EXPECT_EQ((tilde - lead) % 3, 0u) << file;  // only whole escapes after the letters
  }
}

TEST(OsLockNames, DistinctNamesGiveDistinctFiles) {
  const std::u16string names[] = {u"a",   u"A",    u"a.", u"a%2E",     u"a\\b",
                                  u"a/b", u"仓库", u"仓", u"%E4%BB%93"};
  std::set<std::string> files;
  for (const auto& n : names) files.insert(nkos::NamedLock::LockFileName(n));
  EXPECT_EQ(files.size(), std::size(names));
}

TEST(OsLock, OpenCreatesTheLockFileInTheLockFolder) {
  const char* dir = std::getenv("NORKA_LOCK_DIR");
  ASSERT_NE(dir, nullptr);
  auto lock = nkos::NamedLock::Open(u"open_creates");
  ASSERT_NE(lock, nullptr);
  EXPECT_TRUE(nkos::IsRegularFile(std::string(dir) + "/open_creates.lock"));
  EXPECT_EQ(nkos::NamedLock::Open(u""), nullptr);
  EXPECT_EQ(nkos::GetLastError(), 87u);
}

TEST(OsLock, DefaultLockFolderIsPrivate) {
  // The folder is chosen once per process, so the check runs in a fresh copy of this binary
  // started without NORKA_LOCK_DIR.
  const std::string folder = "/tmp/norka-locks-" + std::to_string(getuid());
  const std::string file = folder + "/nkos_default_folder_probe.lock";
  if (std::getenv("NKOS_DEFAULT_LOCK_PROBE") == nullptr) {
    unlink(file.c_str());  // made again by the probe: proof that it ran
    nktest::ScopedEnv noFolder("NORKA_LOCK_DIR", std::nullopt);
    nktest::ScopedEnv probe("NKOS_DEFAULT_LOCK_PROBE", "1");
    int code = -1;
    ASSERT_TRUE(nkos::RunAndWait(
        {"/proc/self/exe", {"--gtest_filter=OsLock.DefaultLockFolderIsPrivate"}, ""}, 120000,
        &code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(nkos::IsRegularFile(file));
    return;
  }
  auto lock = nkos::NamedLock::Open(u"nkos_default_folder_probe");
  ASSERT_NE(lock, nullptr);
  ASSERT_TRUE(lock->Acquire(0));
  struct stat st {};
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, getuid());
  EXPECT_TRUE(nkos::IsRegularFile(file));
}

TEST(OsLock, TwoHoldersInOneThreadExclude) {
  auto a = nkos::NamedLock::Open(u"same_thread");
  auto b = nkos::NamedLock::Open(u"same_thread");
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->Acquire(0));
  EXPECT_TRUE(a->Acquire(0));  // already held by this object
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(b->Acquire(60));
  EXPECT_EQ(nkos::GetLastError(), 1460u);
  EXPECT_GE(ElapsedMs(t0), 60u);
  EXPECT_FALSE(b->IsHeld());

  // The loser's Release must not free the real holder's lock.
  b->Release();
  auto c = nkos::NamedLock::Open(u"same_thread");
  EXPECT_FALSE(c->Acquire(0));

  a->Release();
  EXPECT_TRUE(b->Acquire(0));
  b.reset();  // the destructor releases
  EXPECT_TRUE(c->Acquire(0));
}

TEST(OsLock, TimeOutIgnoresTheTestClock) {
  // A fake clock stands still; a wait measured by it would never end.
  auto a = nkos::NamedLock::Open(u"fake_clock");
  auto b = nkos::NamedLock::Open(u"fake_clock");
  ASSERT_TRUE(a->Acquire(0));
  nktest::ScopedFakeClock clock;
  EXPECT_FALSE(b->Acquire(30));
  EXPECT_EQ(nkos::GetLastError(), 1460u);
}

TEST(OsLock, TwoThreadsExclude) {
  auto holder = nkos::NamedLock::Open(u"two_threads");
  ASSERT_TRUE(holder && holder->Acquire(nkos::kInfinite));
  std::atomic<bool> acquired{false};
  std::thread waiter([&] {
    auto w = nkos::NamedLock::Open(u"two_threads");
    if (w && w->Acquire(nkos::kInfinite)) acquired = true;
  });
  std::this_thread::sleep_for(Ms(150));
  EXPECT_FALSE(acquired.load());
  holder->Release();
  waiter.join();
  EXPECT_TRUE(acquired.load());
}

TEST(OsLock, ThreadsNeverOverlap) {
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> rounds{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      auto lock = nkos::NamedLock::Open(u"overlap");
      for (int i = 0; i < 200; ++i) {
        if (!lock->Acquire(t % 2 == 0 ? nkos::kInfinite : 10000)) continue;
        if (inside.fetch_add(1) != 0) ++overlaps;
        std::this_thread::yield();
        inside.fetch_sub(1);
        ++rounds;
        lock->Release();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(rounds.load(), 6 * 200);
}

TEST(OsLock, TwoProcessesExclude) {
  ChildProcess child([](ChildProcess& self) {
    auto lock = nkos::NamedLock::Open(u"two_processes");
    if (!lock || !lock->Acquire(nkos::kInfinite)) return 1;
    self.SendToParent('h');
    if (!self.ReceiveFromParent(10000)) return 2;
    lock->Release();
    self.SendToParent('r');
    return 0;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.ReceiveFromChild(10000));
  auto mine = nkos::NamedLock::Open(u"two_processes");
  ASSERT_NE(mine, nullptr);
  EXPECT_FALSE(mine->Acquire(50));
  EXPECT_EQ(nkos::GetLastError(), 1460u);
  child.SendToChild('g');
  ASSERT_TRUE(child.ReceiveFromChild(10000));
  EXPECT_TRUE(mine->Acquire(5000));
  EXPECT_EQ(child.Wait(), 0);

  // And the other way round: while we hold it, a child times out.
  const int code = nktest::ForkAndRun([] {
    auto lock = nkos::NamedLock::Open(u"two_processes");
    if (!lock) return 1;
    if (lock->Acquire(50)) return 2;
    return nkos::GetLastError() == 1460 ? 0 : 3;
  });
  EXPECT_EQ(code, 0);
}

TEST(OsLock, KilledHolderFreesTheWaiterAtOnce) {
  for (const uint32_t timeout : {nkos::kInfinite, 20000u}) {
    SCOPED_TRACE(timeout);
    ChildProcess child([](ChildProcess& self) {
      auto lock = nkos::NamedLock::Open(u"killed_holder");
      if (!lock || !lock->Acquire(nkos::kInfinite)) return 1;
      self.SendToParent('h');
      for (;;) pause();
    });
    ASSERT_TRUE(child.ReceiveFromChild(10000));
    auto mine = nkos::NamedLock::Open(u"killed_holder");
    ASSERT_FALSE(mine->Acquire(0));
    std::thread killer([&] {
      std::this_thread::sleep_for(Ms(100));
      child.Kill(SIGKILL);
    });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(mine->Acquire(timeout));
    killer.join();
    // Freed by the kernel with the process, not after some lease: far below the time-out.
    EXPECT_LT(ElapsedMs(t0), 3000u);
    EXPECT_EQ(child.Wait(), 128 + SIGKILL);
  }
}

// A process keeps its lock files open between holders: these are the ways that could part it
// from another process that names the same resource.
TEST(OsLock, KeptLockFilesStillExcludeOtherProcesses) {
  const char* dir = std::getenv("NORKA_LOCK_DIR");
  ASSERT_NE(dir, nullptr);
  for (const bool removeFile : {false, true}) {
    SCOPED_TRACE(removeFile ? "lock file removed while kept open" : "child forked with it open");
    const std::u16string name = removeFile ? u"kept_removed" : u"kept_forked";
    {
      auto warm = nkos::NamedLock::Open(name);  // leaves the file open in this process
      ASSERT_TRUE(warm && warm->Acquire(0));
    }
    const std::string file = std::string(dir) + "/" + nkos::NamedLock::LockFileName(name);
    if (removeFile) {
      ASSERT_EQ(unlink(file.c_str()), 0);
    }
    ChildProcess child([&name](ChildProcess& self) {
      auto lock = nkos::NamedLock::Open(name);
      if (!lock || !lock->Acquire(nkos::kInfinite)) return 1;
      self.SendToParent('h');
      if (!self.ReceiveFromParent(10000)) return 2;
      return 0;
    });
    ASSERT_TRUE(child.ReceiveFromChild(10000));
    auto mine = nkos::NamedLock::Open(name);
    ASSERT_NE(mine, nullptr);
    EXPECT_FALSE(mine->Acquire(50));
    EXPECT_EQ(nkos::GetLastError(), 1460u);
    child.SendToChild('g');
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_TRUE(mine->Acquire(5000));
  }
}

// More names than the process keeps open: each still opens and excludes.
TEST(OsLock, ManyNamesInOneProcess) {
  for (int i = 0; i < 300; ++i) {
    const std::string digits = std::to_string(i);
    const std::u16string name = u"many_" + std::u16string(digits.begin(), digits.end());
    auto a = nkos::NamedLock::Open(name);
    auto b = nkos::NamedLock::Open(name);
    ASSERT_TRUE(a && b && a->Acquire(0));
    EXPECT_FALSE(b->Acquire(0));
  }
}
}  // namespace
