// The upload server program through the library's start and stop, and through curl: uploads
// stored whole, bodies over the limit refused by their length and while they stream (the
// server's memory stays small), names that are refused, the port that ss reports, and instances
// of another user that are neither reported nor stopped.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "MediaTestKit.h"
#include "WorkspaceTestKit.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkfcu/NkExports.h"
#include "nkos/NkOsProcess.h"
#include "nkworkspace/UploadServer.h"

namespace nkworkspace {
namespace {
namespace fs = std::filesystem;

// Works on one server instance that the tests share: the suite setup starts the program with this
// limit in its environment and keeps the answered port and the storage folder in static members,
// from which the tests build URLs and check stored files. Requests go through a shell running curl
// and come back as the body text followed by the status code. A test that stops or restarts the
// server has to store the new port before it ends, because the tests after it use the same
// members.
constexpr int kLimitMb = 8;

// Frees the answer once it is parsed, so the caller must not use the pointer again. A null answer
// becomes JSON null, and malformed text gives a discarded value instead of an exception.
nlohmann::json Parse(char* answer) {
  nlohmann::json j = nlohmann::json::parse(answer != nullptr ? answer : "null", nullptr, false);
  nkFreeMem(answer);
  return j;
}

// Matches by program name whoever the owner is: the test with a foreign instance expects that pid
// here, although start and stop pass it over.
std::vector<uint32_t> Instances() {
  return nkos::FindProcessesByImageName(u"ViDuveviZiraVavovi", false);
}

// VmHWM is the kernel's high-water mark of resident memory, so it also shows a peak that has
// already passed. The number parse skips the blanks after the six-character label and stops before
// the unit. Answers 0 when the process is gone.
uint64_t PeakRssKb(uint32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6));
  return 0;
}

class UploadServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    nkwstest::LinkPrograms();
    ::setenv("NORKA_UPLOAD_MAX_MB", std::to_string(kLimitMb).c_str(), 1);
    // A start answers an instance that already runs, so one left over would keep its old limit.
    // The answer is dropped because a stop with nothing running is an error that does not matter
    // here.
    Parse(UploadLodExit());
    const nlohmann::json run = Parse(UploadLodRun());
    ASSERT_EQ(run.value("/Error/ErrorCode"_json_pointer, -1), 0) << run;
    port_ = run["Port"].get<int>();
    folder_ = nktest::TestInstall::Init().Root() / "upLod";
  }
  static void TearDownTestSuite() { Parse(UploadLodExit()); }

  // The limit is passed through the environment at start, so changing it takes a new process, and
  // its port is stored again. A failed assertion here returns from this helper only, not from the
  // calling test.
  static void Restart(int limitMb) {
    Parse(UploadLodExit());
    ::setenv("NORKA_UPLOAD_MAX_MB", std::to_string(limitMb).c_str(), 1);
    const nlohmann::json run = Parse(UploadLodRun());
    ASSERT_EQ(run.value("/Error/ErrorCode"_json_pointer, -1), 0) << run;
    port_ = run["Port"].get<int>();
  }
  static std::string Url(const std::string& name) {
    return "http://127.0.0.1:" + std::to_string(port_) + "/upload?name=" + name;
  }
  // curl's status code and body for a POST of the file (or, with "-", of stdin).
  static nkwstest::CommandResult Post(const std::string& name, const std::string& source,
                                      const std::string& options = "") {
    // The source text stands in front of curl, so it can be a command ending in a pipe. The name
    // goes into the quoted URL unescaped: it must be percent-encoded already and hold no single
    // quote.
    return nkwstest::RunCommand(source + "curl -s -o - -w ' %{http_code}' " + options + " '" +
                                Url(name) + "' 2>/dev/null");
  }
  static int Status(const nkwstest::CommandResult& r) {
    // Searches from the end because the body may hold blanks itself: a body followed by " 200"
    // gives 200.
    const size_t blank = r.out.rfind(' ');
    return blank == std::string::npos ? -1 : std::atoi(r.out.c_str() + blank + 1);
  }
  static fs::path Tmp(const std::string& name) { return fs::path(std::getenv("TMPDIR")) / name; }
  static bool NoTemporaryLeft() {
    for (const auto& e : fs::directory_iterator(folder_))
      if (e.path().filename().string().rfind(".nktmp-", 0) == 0) return false;
    return true;
  }

  // Static because googletest makes a new fixture object for each test, while the server outlives
  // them.
  static inline int port_ = 0;
  static inline fs::path folder_;
};

TEST_F(UploadServer, StartsOnceOnLoopbackWithThePortSsReports) {
  const std::vector<uint32_t> pids = Instances();
  ASSERT_EQ(pids.size(), 1u);
  const nkwstest::CommandResult ss = nkwstest::RunCommand("ss -ltnpH");
  // The closing blank keeps a port from matching a longer one, as 4000 would match 40001. The
  // comma after the pid below does the same for process numbers.
  const std::string where = "127.0.0.1:" + std::to_string(port_) + " ";
  const size_t line = ss.out.find(where);
  ASSERT_NE(line, std::string::npos) << ss.out;
  const std::string row = ss.out.substr(line, ss.out.find('\n', line) - line);
  EXPECT_NE(row.find("pid=" + std::to_string(pids[0]) + ","), std::string::npos) << row;
  // A second start answers the running instance.
  const nlohmann::json again = Parse(UploadLodRun());
  EXPECT_EQ(again["Port"], port_);
  EXPECT_EQ(Instances(), pids);
  EXPECT_EQ(
      nkwstest::RunCommand("curl -s http://127.0.0.1:" + std::to_string(port_) + "/health").out,
      R"({"Error":{"ErrorCode":0}})");
}

TEST_F(UploadServer, StoresUploadsWhole) {
  std::vector<uint8_t> bytes(300000);
  std::mt19937 random(7);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  nkwstest::WriteBytes(Tmp("body.bin"), bytes);
  const nkwstest::CommandResult r =
      Post("body.bin", "", "--data-binary @" + Tmp("body.bin").string());
  EXPECT_EQ(r.out, R"({"Error":{"ErrorCode":0},"name":"body.bin","size":300000} 200)");
  EXPECT_EQ(nkwstest::ReadBytes(folder_ / "body.bin"), bytes);
  const std::string longest(128, 'n');
  // 128 characters is the longest name accepted; the test of bad names sends 129 and expects a
  // refusal.
  EXPECT_EQ(Status(Post(longest, "", "--data-binary @" + Tmp("body.bin").string())), 200);
  // Two uploads of one name at once leave one of them whole.
  for (char c : {'a', 'b'})
    nkwstest::RunCommand("head -c 4000000 /dev/zero | tr '\\0' '" + std::string(1, c) + "' > " +
                         Tmp(std::string("same_") + c).string());
  const std::string both = "curl -s -o /dev/null --data-binary @" + Tmp("same_a").string() + " '" +
                           Url("same") + "' & curl -s -o /dev/null --data-binary @" +
                           Tmp("same_b").string() + " '" + Url("same") + "' & wait";
  nkwstest::RunCommand(both);
  const std::vector<uint8_t> stored = nkwstest::ReadBytes(folder_ / "same");
  ASSERT_EQ(stored.size(), 4000000u);
  // One file is all 'a' and the other all 'b', so a mixture of the two uploads shows as a byte
  // that differs from the first. The size is asserted before this, so there is a first byte to
  // compare with.
  EXPECT_TRUE(std::all_of(stored.begin(), stored.end(), [&](uint8_t b) { return b == stored[0]; }));
  EXPECT_TRUE(NoTemporaryLeft());
  EXPECT_NE(nkwstest::RunCommand("curl -s http://127.0.0.1:" + std::to_string(port_) + "/files")
                .out.find(R"({"name":"body.bin","size":300000})"),
            std::string::npos);
}

TEST_F(UploadServer, RefusesBadNames) {
  const std::string tooLong(129, 'n');
  const std::string names[] = {"",       ".hidden", "..",    ".nktmp-x", "a%2Fb", "..%2F..%2Fetc",
                               "%2E%2E", "a%20b",   "a%00b", "a%5Cb",    "C:x",   "%C3%A9",
                               tooLong};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // The body is far below the limit, so the refusal can only come from the name.
    const nkwstest::CommandResult r = Post(name, "", "--data-binary 'some bytes'");
    EXPECT_EQ(Status(r), 400) << r.out;
    EXPECT_NE(r.out.find(R"("ErrorCode":6)"), std::string::npos) << r.out;
  }
  EXPECT_FALSE(fs::exists(folder_.parent_path() / "etc"));
  EXPECT_TRUE(NoTemporaryLeft());
}

TEST_F(UploadServer, RefusesBodiesOverTheLimit) {
  // By Content-Length, before the body is sent: a sparse file of 2 GiB.
  nkwstest::RunCommand("truncate -s 2G " + Tmp("sparse").string());
  // With -T curl sends the file from disk and announces its length; it would use PUT, hence the
  // explicit POST.
  nkwstest::CommandResult r = Post("sparse", "", "-X POST -T " + Tmp("sparse").string());
  EXPECT_EQ(Status(r), 413) << r.out;
  EXPECT_NE(r.out.find(R"("ErrorCode":5)"), std::string::npos) << r.out;
  nkwstest::RunCommand("truncate -s " + std::to_string(kLimitMb + 1) + "M " + Tmp("over").string());
  EXPECT_EQ(Status(Post("over", "", "--data-binary @" + Tmp("over").string())), 413);
  // Chunked: refused once the body passes the limit. Under a limit above 64 MiB, 2 GiB streamed
  // at the server leave its memory nearly where it was: the body goes to disk as it comes.
  Restart(96);
  const uint32_t pid = Instances().at(0);
  // Read after the restart, since the new process has its own pid and peak. A server that held the
  // body in memory up to the 96 MiB limit would grow past the 64 MiB allowed below; under the
  // usual 8 MiB limit it would go unnoticed. Should the process die, the second reading is 0 and
  // the unsigned difference wraps to a huge value, which fails the check too.
  const uint64_t before = PeakRssKb(pid);
  r = Post("stream", "head -c 2G /dev/zero | ", "-X POST -T - -H 'Transfer-Encoding: chunked'");
  EXPECT_EQ(Status(r), 413) << r.out;
  const uint64_t after = PeakRssKb(pid);
  EXPECT_LT(after - before, 64u * 1024) << before << " kB before, " << after << " kB after";
  Restart(kLimitMb);
  EXPECT_FALSE(fs::exists(folder_ / "stream"));
  EXPECT_FALSE(fs::exists(folder_ / "sparse"));
  EXPECT_FALSE(fs::exists(folder_ / "over"));
  EXPECT_TRUE(NoTemporaryLeft());
  // Just at the limit is stored.
  nkwstest::RunCommand("head -c " + std::to_string(kLimitMb << 20) + " /dev/zero > " +
                       Tmp("at").string());
  // 8 << 20 is 8388608 bytes. Sent chunked, they pass the same running count as the refused
  // stream, which shows that the limit itself is still allowed.
  EXPECT_EQ(Status(Post("at", "",
                        "-H 'Transfer-Encoding: chunked' --data-binary @" + Tmp("at").string())),
            200);
}

// An instance of another user is neither reported nor stopped; a stop with none of ours running
// answers the failure.
TEST_F(UploadServer, OtherUsersInstancesArePassedOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start an instance as another user";
  const fs::path theirs = Tmp("theirs");
  fs::create_directories(theirs);
  fs::permissions(theirs, fs::perms::all);
  // setpriv replaces itself with the server, so the pid echoed by the shell is the server's own.
  // The redirection keeps the server's output out of that pid text.
  const std::string start = "NORKA_UPLOAD_DIR=" + theirs.string() +
                            " setpriv --reuid=65534 --regid=65534 --clear-groups " +
                            NK_UPLOAD_SERVER_PATH + " >/dev/null 2>&1 & echo $!";
  const int foreign = std::atoi(nkwstest::RunCommand(start).out.c_str());
  ASSERT_GT(foreign, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Signal 0 delivers nothing and only tests whether the process still exists after the wait.
  if (kill(foreign, 0) != 0) GTEST_SKIP() << "the program cannot run as another user here";
  EXPECT_EQ(Parse(UploadLodRun())["Port"], port_);  // ours, not theirs
  EXPECT_EQ(Parse(UploadLodExit()).value("/Error/ErrorCode"_json_pointer, -1), 0);
  const nlohmann::json none = Parse(UploadLodExit());
  // The foreign instance is still running at this point, yet the stop answers as if there were
  // none.
  EXPECT_EQ(none.value("/Error/ErrorCode"_json_pointer, -1), 2) << none;
  EXPECT_EQ(none.value("/Error/DisplayText"_json_pointer, std::string()), "退出进程失败");
  EXPECT_EQ(Instances(), std::vector<uint32_t>{static_cast<uint32_t>(foreign)});
  // Must be gone before the last test, which expects no instance of any user after a stop.
  kill(foreign, SIGKILL);
  // Ours again for the remaining tests.
  const nlohmann::json run = Parse(UploadLodRun());
  ASSERT_EQ(run.value("/Error/ErrorCode"_json_pointer, -1), 0) << run;
  port_ = run["Port"].get<int>();
}

TEST_F(UploadServer, StopsEveryInstanceAndAnswersWhenNoneRuns) {
  ASSERT_EQ(Parse(UploadLodExit()).value("/Error/ErrorCode"_json_pointer, -1), 0);
  EXPECT_TRUE(Instances().empty());
  EXPECT_EQ(nkwstest::RunCommand("ss -ltnH").out.find("127.0.0.1:" + std::to_string(port_) + " "),
            std::string::npos);
  EXPECT_EQ(Parse(UploadLodExit()).value("/Error/ErrorCode"_json_pointer, -1), 2);
  const nlohmann::json run = Parse(UploadLodRun());
  ASSERT_EQ(run.value("/Error/ErrorCode"_json_pointer, -1), 0) << run;
  port_ = run["Port"].get<int>();
  EXPECT_EQ(Instances().size(), 1u);
}

}  // namespace
}  // namespace nkworkspace
