// RwGate: shared holders overlap, an exclusive holder excludes everyone in every process, a
// waiting writer stops new readers, every wait is bounded; a stress run for ThreadSanitizer.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "nkfcu/testkit/ForkAndRun.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsLock.h"
#include "nkos/NkOsShm.h"

namespace {
using nktest::ChildProcess;
using Ms = std::chrono::milliseconds;

TEST(OsGate, OneGatePerName) {
  EXPECT_EQ(&nkos::RwGate::Get(u"gate_same"), &nkos::RwGate::Get(u"gate_same"));
  EXPECT_NE(&nkos::RwGate::Get(u"gate_same"), &nkos::RwGate::Get(u"gate_other"));
}

TEST(OsGate, SharedHoldersOverlapAcrossThreads) {
  auto& g = nkos::RwGate::Get(u"gate_overlap");
  std::atomic<int> arrived{0};
  std::atomic<int> allInside{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      nkos::RwGate::SharedGuard guard(g, 10000);
      if (!guard.held()) return;
      ++arrived;
      // Stay until all four are in (bounded, so a broken gate fails instead of hanging).
      for (int spin = 0; spin < 5000 && arrived.load() < 4; ++spin) {
        std::this_thread::sleep_for(Ms(1));
      }
      if (arrived.load() == 4) ++allInside;
    });
  }
  for (auto& r : readers) r.join();
  EXPECT_EQ(allInside.load(), 4);
}

TEST(OsGate, ExclusiveHolderExcludesInProcess) {
  auto& g = nkos::RwGate::Get(u"gate_excl");
  ASSERT_TRUE(g.LockExclusive(1000));
  std::thread other([&] {
    EXPECT_FALSE(g.LockShared(50));
    EXPECT_EQ(nkos::GetLastError(), 1460u);
    EXPECT_FALSE(g.LockExclusive(50));
    EXPECT_EQ(nkos::GetLastError(), 1460u);
  });
  other.join();
  g.UnlockExclusive();
  nkos::RwGate::SharedGuard guard(g, 100);
  EXPECT_TRUE(guard.held());
}

TEST(OsGate, WaitingWriterBlocksNewReaders) {
  auto& g = nkos::RwGate::Get(u"gate_pref");
  ASSERT_TRUE(g.LockShared(1000));
  std::atomic<bool> writerIn{false};
  std::thread writer([&] {
    if (g.LockExclusive(20000)) {
      writerIn = true;
      std::this_thread::sleep_for(Ms(50));
      g.UnlockExclusive();
    }
  });
  std::this_thread::sleep_for(Ms(100));  // the writer is waiting now
  std::thread lateReader([&] {
    // Only a reader holds the gate, yet a new reader must wait behind the writer.
    EXPECT_FALSE(g.LockShared(100));
  });
  lateReader.join();
  EXPECT_FALSE(writerIn.load());
  g.UnlockShared();
  writer.join();
  EXPECT_TRUE(writerIn.load());
  EXPECT_TRUE(g.LockShared(1000));
  g.UnlockShared();
}

TEST(OsGate, WriterTimeOutLetsReadersOnAgain) {
  auto& g = nkos::RwGate::Get(u"gate_wto");
  ASSERT_TRUE(g.LockShared(1000));
  std::atomic<bool> lateReaderIn{false};
  std::thread writer([&] { EXPECT_FALSE(g.LockExclusive(150)); });
  std::this_thread::sleep_for(Ms(50));
  std::thread lateReader([&] {
    // Held back while the writer waits, then let in when it gives up.
    if (g.LockShared(5000)) {
      lateReaderIn = true;
      g.UnlockShared();
    }
  });
  writer.join();
  lateReader.join();
  EXPECT_TRUE(lateReaderIn.load());
  g.UnlockShared();
}

TEST(OsGate, UnlockWithoutLockChangesNothing) {
  auto& g = nkos::RwGate::Get(u"gate_unbalanced");
  g.UnlockShared();
  g.UnlockExclusive();
  ASSERT_TRUE(g.LockExclusive(100));
  g.UnlockShared();  // not a shared holder: the writer keeps the gate
  std::thread other([&] { EXPECT_FALSE(g.LockShared(30)); });
  other.join();
  g.UnlockExclusive();
}

TEST(OsGate, ExclusiveInAnotherProcessExcludesReadersHere) {
  ChildProcess child([](ChildProcess& self) {
    auto& g = nkos::RwGate::Get(u"gate_xproc");
    if (!g.LockExclusive(10000)) return 1;
    self.SendToParent('x');
    if (!self.ReceiveFromParent(10000)) return 2;
    g.UnlockExclusive();
    self.SendToParent('u');
    return self.ReceiveFromParent(10000) ? 0 : 3;
  });
  ASSERT_TRUE(child.ReceiveFromChild(10000));
  auto& g = nkos::RwGate::Get(u"gate_xproc");
  EXPECT_FALSE(g.LockShared(50));
  EXPECT_EQ(nkos::GetLastError(), 1460u);
  EXPECT_FALSE(g.LockExclusive(50));
  child.SendToChild('u');
  ASSERT_TRUE(child.ReceiveFromChild(10000));
  EXPECT_TRUE(g.LockShared(1000));
  g.UnlockShared();
  child.SendToChild('e');
  EXPECT_EQ(child.Wait(), 0);
}

TEST(OsGate, SharedAcrossProcessesOverlapsAndBlocksWriters) {
  auto& g = nkos::RwGate::Get(u"gate_xshared");
  ASSERT_TRUE(g.LockShared(1000));
  const int code = nktest::ForkAndRun([] {
    auto& c = nkos::RwGate::Get(u"gate_xshared");
    if (!c.LockShared(1000)) return 1;  // readers of two processes overlap
    c.UnlockShared();
    if (c.LockExclusive(80)) return 2;  // our reader keeps the child's writer out
    return nkos::GetLastError() == 1460 ? 0 : 3;
  });
  EXPECT_EQ(code, 0);
  g.UnlockShared();
  EXPECT_EQ(nktest::ForkAndRun([] {
              auto& c = nkos::RwGate::Get(u"gate_xshared");
              if (!c.LockExclusive(1000)) return 1;
              c.UnlockExclusive();
              return 0;
            }),
            0);
}

TEST(OsGate, ForkedChildDoesNotInheritTheParentsHold) {
  // The child starts with the parent's open lock file; it must not count as holding it.
  auto& g = nkos::RwGate::Get(u"gate_fork");
  ASSERT_TRUE(g.LockExclusive(1000));
  const int code = nktest::ForkAndRun([] {
    auto& c = nkos::RwGate::Get(u"gate_fork");
    if (c.LockShared(50)) return 1;
    if (c.LockExclusive(50)) return 2;
    return 0;
  });
  EXPECT_EQ(code, 0);
  // And the child's attempts left the parent's exclusive hold intact.
  EXPECT_EQ(
      nktest::ForkAndRun([] { return nkos::RwGate::Get(u"gate_fork").LockShared(50) ? 1 : 0; }), 0);
  g.UnlockExclusive();
}

TEST(OsGate, WritersOfTwoProcessesNeverLoseAnUpdate) {
  // Read, pause, write back: without exclusion across processes, increments get lost.
  const std::string name = "nkosGateCount" + std::to_string(getpid());
  auto shm = nkos::SharedMemory::Create(name, sizeof(uint64_t));
  ASSERT_NE(shm, nullptr);
  auto* count = static_cast<volatile uint64_t*>(shm->Data());
  auto work = [count] {
    auto& g = nkos::RwGate::Get(u"gate_counter");
    for (int i = 0; i < 200; ++i) {
      if (!g.LockExclusive(20000)) return 1;
      const uint64_t v = *count;
      usleep(100);
      *count = v + 1;
      g.UnlockExclusive();
    }
    return 0;
  };
  ChildProcess child([&](ChildProcess& self) {
    self.SendToParent('s');
    return work();
  });
  ASSERT_TRUE(child.ReceiveFromChild(10000));
  EXPECT_EQ(work(), 0);
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(*count, 400u);
  nkos::SharedMemory::Unlink(name);
}

TEST(OsGate, StressKeepsReadersAndWritersApart) {
  auto& g = nkos::RwGate::Get(u"gate_stress");
  // Plain (non-atomic) data: the gate alone must order every access, as ThreadSanitizer checks.
  struct Data {
    uint64_t a = 0, b = 0;
  } data;
  std::atomic<int> readers{0}, writers{0}, violations{0}, timeouts{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(static_cast<uint32_t>(t));
      for (int i = 0; i < 400; ++i) {
        if (rng() % 4 == 0) {
          nkos::RwGate::ExclusiveGuard w(g, 20000);
          if (!w.held()) {
            ++timeouts;
            continue;
          }
          if (writers.fetch_add(1) != 0 || readers.load() != 0) ++violations;
          ++data.a;
          ++data.b;
          writers.fetch_sub(1);
        } else {
          nkos::RwGate::SharedGuard r(g, 10000);
          if (!r.held()) {
            ++timeouts;
            continue;
          }
          readers.fetch_add(1);
          if (writers.load() != 0 || data.a != data.b) ++violations;
          readers.fetch_sub(1);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(violations.load(), 0);
  EXPECT_EQ(timeouts.load(), 0);
}
}  // namespace
