// The monitor program against boards made here: the snapshot file it writes, its exit when the
// heartbeat stops or its parent ends (both names removed), the one-off print, and its refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "board_reader.h"
#include "nkfcu/NkStringUtils.h"
#include "nkfcu/testkit/ForkAndRun.h"
#include "nkfcu/testkit/Scoped.h"
#include "nkfcu/testkit/TempFolder.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsProcess.h"
#include "nkos/NkOsShm.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A board and heartbeat made by the test, named uniquely for this process, removed at the end.
struct TestBoard {
  std::string board, heartbeat;
  // Either pointer is null when its creation failed, so a test asserts them before it calls Put or
  // Set.
  std::unique_ptr<nkos::SharedMemory> shm;
  std::unique_ptr<nkos::NamedSemaphore> beat;

  // Without the header the block has the full size but stays zero-filled, so HeaderValid reads
  // version 0 instead of 1 and the monitor must refuse it.
  explicit TestBoard(bool header = true) {
    // The counter keeps names apart when one process makes several boards, as the refusal test
    // does.
    static std::atomic<int> counter{0};
    const std::string tag =
        std::to_string(nkos::CurrentProcessId()) + "x" + std::to_string(counter.fetch_add(1));
    board = "nkqrvLogT" + tag;
    heartbeat = "nkqrvHBET" + tag;
    shm = nkos::SharedMemory::Create(board, nkboard::kBoardBytes);
    // Created signalled, so the monitor's first Wait can return at once instead of after its full
    // second.
    beat = nkos::NamedSemaphore::Create(heartbeat, true);
    if (shm && header) {
      const uint32_t h[3] = {nkboard::kVersion, nkboard::kSlotCount, nkboard::kSlotSize};
      std::memcpy(shm->Data(), h, sizeof h);
    }
  }
  // The monitor may have removed the names already, so the results of both calls are ignored.
  ~TestBoard() {
    nkos::SharedMemory::Unlink(board);
    nkos::NamedSemaphore::Unlink(heartbeat);
  }
  std::string Names() const { return board + "," + heartbeat; }
  // Stores a text as the board's writer would: the low ten bits of the id choose the slot, so id
  // 1025 lands in slot 1. Clearing the text first leaves no remains of a longer one, and copying
  // at most 507 bytes keeps a closing NUL. An empty text makes the slot empty for LiveSlots.
  void Put(uint32_t id, std::string_view text) {
    uint8_t* slot = static_cast<uint8_t*>(shm->Data()) + nkboard::kHeaderBytes +
                    size_t{id & 0x3FF} * nkboard::kSlotSize;
    std::memcpy(slot, &id, 4);
    std::memset(slot + 4, 0, nkboard::kTextBytes);
    std::memcpy(slot + 4, text.data(), std::min(text.size(), nkboard::kTextBytes - 1));
  }
  // True while at least one of the names is left, so a false answer means that both are gone.
  bool NamesExist() const {
    return nkos::SharedMemory::Open(board, true) != nullptr ||
           nkos::NamedSemaphore::Open(heartbeat) != nullptr;
  }
};

// A file that cannot be opened reads as an empty string, which lets callers poll for a snapshot
// that is not there yet.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Polls every 20 ms. The last call after the deadline still catches a condition that came true
// during the final sleep.
template <class Pred>
bool WaitFor(Pred pred, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return pred();
}

// Runs the monitor to its end on another thread (RunAndWait blocks); the exit code lands in code.
struct MonitorRun {
  // Set after code, so once done reads true the exit code is final; code stays -1 when the run
  // itself failed. Both are atomic because the test reads them while the runner thread writes.
  std::atomic<bool> done{false};
  std::atomic<int> code{-1};
  std::thread runner;
  explicit MonitorRun(std::vector<std::string> args) {
    runner = std::thread([this, args = std::move(args)] {
      int exitCode = -1;
      if (nkos::RunAndWait({NK_MONITOR_PATH, args, ""}, 60000, &exitCode)) code = exitCode;
      done = true;
    });
  }
  // Waits for the monitor to end. A test declares its TestBoard first, so the join comes before
  // the board's names are unlinked.
  ~MonitorRun() { runner.join(); }
};

// The command goes through a shell without quoting, which works because TestBoard names hold only
// letters and digits, joined by a comma.
std::string PrintOnce(const std::string& names) {
  std::string cmd = std::string(NK_MONITOR_PATH) + " --print " + names;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return "";
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

TEST(Monitor, WritesSnapshotThenLeavesWhenTheHeartbeatStops) {
  nktest::TempFolder home;
  // Must be set before the monitor starts, since the monitor inherits the environment and
  // InstallFolder then puts its log folder under this temporary one.
  nktest::ScopedEnv env("NORKA_HOME", home.Path().string());
  TestBoard b;
  ASSERT_TRUE(b.shm && b.beat);
  // Ids 1025, 0 and 7 go to slots 1, 0 and 7, so the expected text lists 0, 1025, 7: the order
  // follows the slots, not the ids or the calls.
  b.Put(1025, "second ring, slot 1");
  b.Put(0, "first\ttab and\nline break");
  b.Put(7, NkStringUtils::ToAnsi(u"中文 text"));

  MonitorRun run({"--gone-after", "1500", b.Names()});
  const fs::path snapshot = home.Path() / "log" / ("NorkaMonitor-" + b.board + ".txt");
  const std::string expected =
      "0\tfirst tab and line break\n1025\tsecond ring, slot 1\n7\t中文 text\n";
  // Beat faster than the limit: the monitor must stay while the heartbeat comes.
  const auto beatUntil = Clock::now() + std::chrono::milliseconds(3000);
  // A beat every 200 ms for 3000 ms covers twice the 1500 ms limit, so a monitor that ignored the
  // beats would have left before the loop ends.
  bool sawSnapshot = false;
  while (Clock::now() < beatUntil) {
    b.beat->Set();
    if (!sawSnapshot && fs::exists(snapshot)) sawSnapshot = ReadFile(snapshot) == expected;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_TRUE(sawSnapshot) << ReadFile(snapshot);
  EXPECT_FALSE(run.done) << "left although the heartbeat came";

  // A change of the board shows in the snapshot.
  b.Put(7, "");
  // The last beat: it wakes the monitor to copy the changed board, and the silence that ends it is
  // counted from here.
  b.beat->Set();
  EXPECT_TRUE(WaitFor(
      [&] {
        return ReadFile(snapshot) == "0\tfirst tab and line break\n1025\tsecond ring, slot 1\n";
      },
      3000));

  // Silence: it leaves within the limit plus its one-second step, and takes both names along.
  EXPECT_TRUE(WaitFor([&] { return run.done.load(); }, 5000));
  EXPECT_EQ(run.code, 0);
  EXPECT_FALSE(b.NamesExist());
}

TEST(Monitor, LeavesWhenItsParentEnds) {
  nktest::TempFolder home;
  nktest::ScopedEnv env("NORKA_HOME", home.Path().string());
  TestBoard b;
  ASSERT_TRUE(b.shm && b.beat);
  const std::string names = b.Names();
  // A child plays the host: it starts the monitor, then ends while the heartbeat limit is far off.
  nktest::ChildProcess host([&](nktest::ChildProcess& self) {
    if (!nkos::SpawnDetached({NK_MONITOR_PATH, {names}, ""})) return 1;
    // Tells the test that the monitor was started; the child then stays alive as its host until
    // the test sends a byte.
    self.SendToParent('s');
    self.ReceiveFromParent(10000);
    return 0;
  });
  ASSERT_TRUE(host.Started());
  ASSERT_TRUE(host.ReceiveFromChild(10000));
  const fs::path snapshot = home.Path() / "log" / ("NorkaMonitor-" + b.board + ".txt");
  // Watch reads its parent's id before it writes the first snapshot, so once the file exists the
  // end of the host is seen as a change. An empty board gives a file too, because the first pass
  // always writes.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(snapshot); }, 5000)) << "the monitor never ran";
  EXPECT_TRUE(b.NamesExist());
  host.SendToChild('q');
  EXPECT_EQ(host.Wait(), 0);
  // The default heartbeat limit is 30 s, so names that vanish within 5 s were removed because the
  // parent ended.
  EXPECT_TRUE(WaitFor([&] { return !b.NamesExist(); }, 5000));
}

TEST(Monitor, PrintShowsTheBoardOnceAndRemovesNothing) {
  TestBoard b;
  ASSERT_TRUE(b.shm && b.beat);
  b.Put(3, "three");
  b.Put(1, "one");
  // Slot order again: id 1 comes first although it was put second.
  EXPECT_EQ(PrintOnce(b.Names()), "NorkaMonitor " + b.board + ": 2 live slots\n1\tone\n3\tthree\n");
  EXPECT_TRUE(nkos::SharedMemory::Open(b.board, true) != nullptr);
  EXPECT_TRUE(nkos::NamedSemaphore::Open(b.heartbeat) != nullptr);
}

TEST(Monitor, RefusesBadArgumentsAndForeignBoards) {
  TestBoard good;
  TestBoard headerless(false);
  ASSERT_TRUE(good.shm && headerless.shm);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int code;
  };
  // Code 1 comes from ParseArgs, before any shared memory is opened; code 2 means the names parsed
  // but the board or the heartbeat could not be used.
  const Case cases[] = {
      {"no argument", {}, 1},
      {"no comma", {good.board}, 1},
      {"empty heartbeat name", {good.board + ","}, 1},
      {"a slash in a name", {"a/b," + good.heartbeat}, 1},
      {"two name arguments", {good.Names(), good.Names()}, 1},
      {"zero limit", {"--gone-after", "0", good.Names()}, 1},
      {"no such board", {"nkqrvLogMissing" + good.board + "," + good.heartbeat}, 2},
      {"board without the header", {headerless.Names()}, 2},
      {"no such heartbeat", {good.board + ",nkqrvHBEMissing" + good.heartbeat}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int code = -1;
    ASSERT_TRUE(nkos::RunAndWait({NK_MONITOR_PATH, c.args, ""}, 20000, &code));
    EXPECT_EQ(code, c.code);
  }
  // A refused start returns before the unlinking at the end of Watch, so it must not take a
  // running host's names away.
  EXPECT_TRUE(good.NamesExist());
}
}  // namespace
