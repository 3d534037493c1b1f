// The model history of a project: which model ends each snapshot of "proj.json", its description
// and date (against Python's local time in the TZ the test runs with), the errors, the traversal
// forms of depot, project and model codes, and the per-project lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "ContentTestKit.h"
#include "WorkspaceTestKit.h"
#include "content/ContentCalls.h"
#include "content/ContentLock.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkfcu/NkTimeUtils.h"
#include "nkfcu/testkit/ForkAndRun.h"
#include "nkworkspace/ProjectContent.h"

namespace nkworkspace {
namespace {
namespace fs = std::filesystem;
using nkwstest::Jq;
using nkwstest::TakeText;

void Model(const fs::path& project, const std::string& code,
           std::vector<std::pair<int32_t, std::string>> logs) {
  nktest::ModelDbBuilder db(project / (code + ".nkd"));
  db.CoordSys(1, "CGCS2000", 6378137, 298.257222101, 120, 500000, 0, 1);
  for (const auto& [date, desc] : logs) db.Log(date, desc);
  db.Write();
}

class ModelHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    NkTimeUtils::ResetCaches();
    depot = nkwstest::MakeDepot("Main");
    project = depot / "P01";
    fs::create_directories(project);
  }
  std::string History(const char* prj = "P01") { return TakeText(ProjectHistoryA("Main", prj)); }
  fs::path depot, project;
};

TEST_F(ModelHistory, NoProjectFile) {
  EXPECT_EQ(History(), R"({"Error":{"ErrorCode":0},"history":[]})");
}

TEST_F(ModelHistory, SnapshotsPickTheNewestModel) {
  Model(project, "m1", {{1700000000, "first import"}, {1700100000, "m1 last"}});
  Model(project, "m2", {{1700050000, "m2"}});
  Model(project, "m3", {});  // only a date in "models"
  Model(project, "m4", {});  // neither log rows nor a date
  Model(project, "m5", {{1700100000, "m5 ties m1"}});
  nkwstest::WriteText(project / "proj.json", R"({
    "snapshots": {"first": ["m1", "m2"], "ss1": ["m3", 7], "ss2": "not a list", "ss3": ["m4"],
                  "ss4": [], "ss5": ["m1", "m5"]},
    "models": {"g1": {"m3": {"date": "2001-02-03 04:05:06"}},
               "g2": {"m3": {"date": "2023-05-06 07:08:09"}, "m9": {"date": ""}}}})");
  const std::string answer = History();
  const std::string when = nkwstest::PythonLocalTime(1700100000);
  EXPECT_EQ(
      Jq(".history", answer),
      R"([{"version":1,"modelCode":"m1","description":"m1 last","date":")" + when +
          R"("},{"version":2,"modelCode":"m3","description":"","date":"2023-05-06 07:08:09"},)"
          R"({"version":3,"modelCode":"m4","description":""},{"version":4},)"
          R"({"version":5,"modelCode":"m5","description":"m5 ties m1","date":")" +
          when + R"("}])")
      << answer;
  EXPECT_EQ(Jq(".Error.ErrorCode", answer), "0");
}

// The "models" date decides between models without log rows, read as local time.
TEST_F(ModelHistory, DateTextsOrderModelsWithoutLogs) {
  Model(project, "old", {});
  Model(project, "new", {});
  Model(project, "half", {});
  nkwstest::WriteText(project / "proj.json", R"({"snapshots": {"ss0": ["new", "old", "half"]},
    "models": {"g": {"old": {"date": "2020-01-01 00:00:00"}, "new": {"date": "2020-01-01 08:30:00"},
                     "half": {"date": "2020-01-01"}}}})");
  EXPECT_EQ(Jq(".history[0].modelCode", History()), R"("new")");
}

TEST(ModelHistoryDates, LocalTimeAgainstPython) {
  NkTimeUtils::ResetCaches();
  for (const char* text : {"2020-01-01 08:30:00", "1999-12-31 23:59:59", "2024-02-29 12:00:00",
                           "2038-01-19 11:14:07"}) {
    SCOPED_TRACE(text);
    const int64_t t = ParseLocalDate(CNkString::FromUtf8(text).c_str());
    EXPECT_EQ(t, nkwstest::PythonMkTime(text));
    EXPECT_EQ(NkTimeUtils::FormatTime(t).ToUtf8(), nkwstest::PythonLocalTime(t));
  }
  // Every field is needed; a half date is no time at all.
  for (const char* text :
       {"2020-01-01", "2020-01-01 08:30", "", "yesterday", "2020-13-01 00:00:00"})
    EXPECT_EQ(ParseLocalDate(CNkString::FromUtf8(text).c_str()), 0) << text;
}

TEST_F(ModelHistory, Errors) {
  Model(project, "m1", {{1700000000, "x"}});
  nkwstest::WriteText(depot / "P02" / "m1.nkd", "not a database");
  nkwstest::WriteText(depot / "bad" / "proj.json", "{not json");
  nkwstest::WriteText(depot / "flat" / "proj.json", R"({"snapshots": []})");
  nkwstest::WriteText(depot / "empty" / "proj.json", R"({"snapshots": {"ss0": [""]}})");
  nkwstest::WriteText(depot / "gone" / "proj.json", R"({"snapshots": {"ss0": ["nothere"]}})");
  nkwstest::WriteText(depot / "up" / "proj.json",
                      R"({"snapshots": {"ss0": ["../P01/m1"], "ss1": ["/abs/m1"]}})");
  struct Case {
    const char *depot, *project, *code, *text;  // text NULL: not checked
  };
  const Case kCases[] = {
      {nullptr, "P01", "6", nullptr},
      {"Main", nullptr, "6", nullptr},
      {"Nowhere", "P01", "5", "指定仓库路径为空"},
      {"../Main", "P01", "5", "指定仓库路径为空"},  // traversal forms of the depot
      {"/", "P01", "5", "指定仓库路径为空"},
      {"Main", "../Main/P01", "6", nullptr},  // traversal forms of the project
      {"Main", "/abs", "6", nullptr},
      {"Main", "a/../../b", "6", nullptr},
      {"Main", "..", "6", nullptr},
      {"Main", "", "6", nullptr},
      {"Main", "bad", "5", nullptr},
      {"Main", "flat", "5", "当前项目proj.json格式错误！"},
      {"Main", "empty", "13", "查询历史版本数据库出错！"},
      {"Main", "gone", "2", nullptr},  // the pool's own error: no such data source
      {"Main", "up", "13", "查询历史版本../P01/m1数据库出错！"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.depot ? c.depot : "NULL") + " " + (c.project ? c.project : "NULL"));
    const std::string answer = TakeText(ProjectHistoryA(c.depot, c.project));
    EXPECT_EQ(Jq(".Error.ErrorCode", answer), c.code) << answer;
    if (c.text != nullptr) {
      EXPECT_EQ(Jq(".Error.DisplayText", answer), "\"" + std::string(c.text) + "\"") << answer;
    }
  }
}

// Calls of one project run one after the other; other projects do not wait.
TEST_F(ModelHistory, OneCallAtATimePerProject) {
  fs::create_directories(depot / "P02");
  std::atomic<bool> done{false};
  std::string answer;
  {
    CProjContentLock held(u"main", u"P01/");  // another spelling of the same project
    ASSERT_TRUE(held.IsHeld());
    EXPECT_EQ(Jq(".Error.ErrorCode", History("P02")), "0");
    std::thread other([&] {
      answer = History("P01");
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done.load());
    held.lock.Release();
    other.join();
  }
  EXPECT_TRUE(done.load());
  EXPECT_EQ(answer, R"({"Error":{"ErrorCode":0},"history":[]})");
}

// The lock holds across processes, and a holder that dies gives it back.
TEST_F(ModelHistory, OneCallAtATimeAcrossProcesses) {
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "holder killed" : "holder releases");
    nktest::ChildProcess child([](nktest::ChildProcess& self) {
      CProjContentLock held(u"Main", u"P01");
      if (!held.IsHeld()) return 1;
      self.SendToParent('L');
      self.ReceiveFromParent(20000);
      return 0;
    });
    ASSERT_TRUE(child.Started());
    char message = 0;
    ASSERT_TRUE(child.ReceiveFromChild(10000, &message));
    std::atomic<bool> done{false};
    std::thread call([&] {
      EXPECT_EQ(History("P01"), R"({"Error":{"ErrorCode":0},"history":[]})");
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done.load());
    if (killed)
      child.Kill(SIGKILL);
    else
      child.SendToChild('R');
    call.join();
    EXPECT_TRUE(done.load());
    child.Wait();
  }
}

}  // namespace
}  // namespace nkworkspace
