// Starting programs hidden, finding them by image name, their TCP port, stopping them, and
// running a program to its end or its time-out.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "nkfcu/NkStringUtils.h"
#include "nkfcu/testkit/Scoped.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsFile.h"
#include "nkos/NkOsProcess.h"
#include "os_test_support.h"

namespace {
using nkos_test::ReadText;
using nkos_test::TempDir;
using nkos_test::WriteText;
using Ms = std::chrono::milliseconds;

// Longer than the 15 characters the kernel keeps as a process's "comm".
constexpr const char* kProbeName = "NkListenProbeLongName";

bool Contains(const std::vector<uint32_t>& v, uint32_t x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

bool ProcessEntryGone(uint32_t pid) {
  // A zombie keeps its /proc entry: gone means the reaper collected it.
  return access(("/proc/" + std::to_string(pid)).c_str(), F_OK) != 0;
}

template <class Pred>
bool Eventually(Pred pred, int ms = 5000) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (pred()) return true;
    std::this_thread::sleep_for(Ms(10));
  }
  return pred();
}

class OsProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // A copy of the probe under a long, mixed-case name: what the image-name search must see.
    probe_ = dir_ / kProbeName;
    nkos::Buffer b;
    ASSERT_TRUE(nkos::ReadWholeFile(NK_LISTEN_PROBE, b, 256u << 20));
    ASSERT_TRUE(nkos::WriteFileAtomic(probe_, b.data, b.size, false, 0755));
  }
  TempDir dir_;
  std::string probe_;
};

TEST_F(OsProcess, DetachedProbeIsFoundPortedAndTerminated) {
  // A descriptor without close-on-exec, which the child must not inherit.
  const int leaky = open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  const std::string report = dir_ / "report.txt";
  uint32_t pid = 0;
  ASSERT_TRUE(nkos::SpawnDetached({probe_, {"--delay", "50", "--report", report}, ""}, &pid));
  close(leaky);
  ASSERT_TRUE(Eventually([&] { return nkos::FileExists(report); }));
  std::istringstream in(ReadText(report));
  std::string word, fds;
  int port = 0;
  in >> word >> port;
  std::getline(in, fds);
  std::getline(in, fds);
  EXPECT_EQ(fds, "fds 0 1 2");  // no inherited handles

  EXPECT_TRUE(Contains(nkos::FindProcessesByImageName(u"NKLISTENPROBELONGNAME", true), pid));
  EXPECT_TRUE(Contains(nkos::FindProcessesByImageName(u"NkListenProbeLongName", false), pid));
  EXPECT_FALSE(Contains(nkos::FindProcessesByImageName(u"nklistenprobelongname", false), pid));
  EXPECT_FALSE(Contains(nkos::FindProcessesByImageName(u"NkListenProbeL", true), pid));

  uint16_t found = 0;
  ASSERT_TRUE(nkos::GetProcessTcpPort(pid, &found));
  EXPECT_EQ(found, port);

  ASSERT_TRUE(nkos::TerminateProcess(pid));
  EXPECT_TRUE(Eventually([&] { return ProcessEntryGone(pid); }));  // reaped: no zombie
  EXPECT_FALSE(Contains(nkos::FindProcessesByImageName(u"NkListenProbeLongName", false), pid));
}

TEST_F(OsProcess, DeletedProgramIsStillFoundByName) {
  uint32_t pid = 0;
  ASSERT_TRUE(nkos::SpawnDetached({probe_, {}, ""}, &pid));
  ASSERT_TRUE(Eventually([&] {
    return Contains(nkos::FindProcessesByImageName(u"NkListenProbeLongName", false), pid);
  }));
  ASSERT_TRUE(nkos::DeleteFile(probe_));  // the exe link now ends in " (deleted)"
  EXPECT_TRUE(Contains(nkos::FindProcessesByImageName(u"NkListenProbeLongName", false), pid));
  EXPECT_TRUE(nkos::TerminateProcess(pid));
  EXPECT_TRUE(Eventually([&] { return ProcessEntryGone(pid); }));
}

TEST_F(OsProcess, NoPortAndNoSuchProcess) {
  uint32_t pid = 0;
  ASSERT_TRUE(nkos::SpawnDetached({"/bin/sleep", {"30"}, ""}, &pid));
  uint16_t port = 0;
  EXPECT_FALSE(nkos::GetProcessTcpPort(pid, &port));
  EXPECT_EQ(nkos::GetLastError(), 1168u);
  EXPECT_TRUE(nkos::TerminateProcess(pid));
  ASSERT_TRUE(Eventually([&] { return ProcessEntryGone(pid); }));
  EXPECT_FALSE(nkos::TerminateProcess(pid));
  EXPECT_EQ(nkos::GetLastError(), 87u);
  // 0 and values past the pid range would signal whole process groups.
  for (const uint32_t bad : {0u, 0x80000000u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(nkos::TerminateProcess(bad));
    EXPECT_EQ(nkos::GetLastError(), 87u);
  }
}

TEST_F(OsProcess, RunAndWaitExitCodeCwdAndEnvironment) {
  int code = -1;
  ASSERT_TRUE(nkos::RunAndWait({"/bin/sh", {"-c", "exit 3"}, ""}, nkos::kInfinite, &code));
  EXPECT_EQ(code, 3);
  std::string real;
  ASSERT_TRUE(nkos::RealPath(dir_.path(), real));
  ASSERT_TRUE(
      nkos::RunAndWait({"/bin/sh", {"-c", "pwd -P > where.txt"}, dir_.path()}, 10000, &code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadText(dir_ / "where.txt"), real + "\n");
  nktest::ScopedEnv env("NK_PROCESS_TEST", "inherited");
  ASSERT_TRUE(nkos::RunAndWait({"/bin/sh", {"-c", "test \"$NK_PROCESS_TEST\" = inherited"}, ""},
                               10000, &code));
  EXPECT_EQ(code, 0);
  // Standard input is /dev/null: a read ends at once instead of waiting for a console.
  ASSERT_TRUE(nkos::RunAndWait({"/bin/sh", {"-c", "read x; exit $?"}, ""}, 10000, &code));
  EXPECT_NE(code, 0);
  // A path argument with blanks stays one argument.
  ASSERT_TRUE(nkos::RunAndWait({"/bin/sh", {"-c", "test \"$1\" = 'a b.png'", "sh", "a b.png"}, ""},
                               10000, &code));
  EXPECT_EQ(code, 0);
}

TEST_F(OsProcess, RunAndWaitTimeOutStopsTheChild) {
  int code = -1;
  EXPECT_FALSE(nkos::RunAndWait({"/bin/sleep", {"30"}, ""}, 100, &code));
  EXPECT_EQ(nkos::GetLastError(), 1460u);
  EXPECT_EQ(code, 128 + SIGTERM);
}

TEST_F(OsProcess, RunAndWaitKillsAChildIgnoringSigterm) {
  int code = -1;
  // "exec" keeps the ignored SIGTERM for sleep itself; only SIGKILL (after 5 s) ends it.
  EXPECT_FALSE(
      nkos::RunAndWait({"/bin/sh", {"-c", "trap '' TERM; exec sleep 30"}, ""}, 100, &code));
  EXPECT_EQ(nkos::GetLastError(), 1460u);
  EXPECT_EQ(code, 128 + SIGKILL);
}

TEST_F(OsProcess, StartFailures) {
  WriteText(dir_ / "plain.txt", "not a program\n");
  WriteText(dir_ / "noexec", "#!/bin/sh\nexit 0\n");
  WriteText(dir_ / "garbage", "\x01\x02\x03 not an executable\n");
  ASSERT_EQ(chmod((dir_ / "garbage").c_str(), 0755), 0);
  struct Case {
    std::string program, cwd;
    uint32_t code;
  };
  const Case cases[] = {
      {dir_ / "missing", "", 2},
      {dir_ / "noexec", "", 5},     // not executable
      {dir_ / "garbage", "", 193},  // executable bit, but no known format
      {"/bin/true", dir_ / "no-such-folder", 2},
      {"", "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " in " + c.cwd);
    int code = -1;
    EXPECT_FALSE(nkos::RunAndWait({c.program, {}, c.cwd}, 1000, &code));
    EXPECT_EQ(nkos::GetLastError(), c.code);
    EXPECT_FALSE(nkos::SpawnDetached({c.program, {}, c.cwd}));
    EXPECT_EQ(nkos::GetLastError(), c.code);
  }
}
}  // namespace
