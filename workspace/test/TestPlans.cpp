// Project plans: the actions and their statuses, Plan.xml round trips checked with coreutils
// base64, cmp and xmllint, the folder and plan name rules, and the lock shared with the clips.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "WorkspaceTestKit.h"
#include "nkframe/CNamedEventLock.h"
#include "nkworkspace/Plans.h"

namespace nkworkspace {
namespace {
using nkwstest::ReadText;
using nkwstest::WriteText;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// system() answers a wait status, not an exit code, so it has to be unpacked. A command that did
// not exit by itself gives -1, which no expected code equals.
int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Encodes with coreutils, independent of the library under test. -w0 turns off line wrapping, so
// the text can be compared with an answer as it is. The paths stand in single quotes in the
// command and must not contain one. EXPECT is used because ASSERT cannot return from a function
// that has a result.
std::string Base64Of(const fs::path& file) {
  const fs::path out = file.string() + ".b64";
  EXPECT_EQ(Shell("base64 -w0 '" + file.string() + "' > '" + out.string() + "'"), 0);
  return ReadText(out);
}

// Tests send requests through Query and Edit for folder "F1" of depot "Main", then look at the
// files below m_plans directly, so an answer and what is on disk are checked apart from each
// other.
class Plans : public ::testing::Test {
 protected:
  void SetUp() override {
    m_depot = nkwstest::MakeDepot("Main");
    // Only F1 itself is made; the ProjPlan/Project folders below it are left for the library to
    // create.
    fs::create_directories(m_depot / "F1");
    m_plans = m_depot / "F1" / "ProjPlan" / "Project";
  }
  nktest::Answer Query(const Json& request) {
    return nktest::TakeAnswer(ProjPlanQuery("Main", "F1", request.dump().c_str()));
  }
  nktest::Answer Edit(const Json& request) {
    return nktest::TakeAnswer(ProjPlanEdit("Main", "F1", request.dump().c_str()));
  }
  // The request for adding; with another type it serves for overwriting too, since both need the
  // same members. PlanData mixes an array with a non-ASCII key and value, so Plan.json shows that
  // UTF-8 is written unescaped.
  static Json Add(const std::string& name, const std::string& xmlBase64,
                  const char* type = "添加新的Project进度数据") {
    return Json{{"Type", type},
                {"ProjectName", name},
                {"PlanData", {{"tasks", {1, 2}}, {"名称", "计划"}}},
                {"ProjectXMLData", xmlBase64}};
  }
  static Json Read(const std::string& name) {
    return Json{{"Type", "获取特定Project进度数据"}, {"ProjectName", name}};
  }
  fs::path m_depot, m_plans;
};

TEST_F(Plans, ListOnANewFolder) {
  // Even this query creates the plan folder, so a list on a folder without plans is an empty
  // success and no error.
  const nktest::Answer a = Query({{"Type", "获取Project清单"}});
  EXPECT_EQ(a.text, R"({"ProjectNameList":[],"Error":{"ErrorCode":0,"DisplayText":""}})");
  EXPECT_TRUE(fs::is_directory(m_plans));
  ASSERT_EQ(nktest::ErrorCodeOf(Edit(Add("B", "PGEvPg=="))), 0);
  ASSERT_EQ(nktest::ErrorCodeOf(Edit(Add("甲", "PGEvPg=="))), 0);
  WriteText(m_plans / "stray.txt", "a file is no plan");
  EXPECT_EQ(Query({{"Type", "获取Project清单"}}).json["ProjectNameList"], Json({"B", "甲"}));
}

TEST_F(Plans, AddOverwriteReadDelete) {
  nktest::Answer a = Edit(Add("P", "PGEvPg=="));  // "<a/>"
  EXPECT_EQ(a.text, R"({"Error":{"ErrorCode":0,"DisplayText":""}})");
  EXPECT_EQ(ReadText(m_plans / "P" / "Plan.json"), R"({"tasks":[1,2],"名称":"计划"})");
  EXPECT_EQ(ReadText(m_plans / "P" / "Plan.xml"), "<a/>");
  // The second add carries "<b/>". It must fail with 10 and leave "<a/>" in place, as only the
  // overwrite action may replace a plan.
  a = Edit(Add("P", "PGIvPg=="));
  EXPECT_EQ(nktest::ErrorCodeOf(a), 10);
  EXPECT_EQ(nktest::DisplayTextOf(a), "已存在同名方案，因此无法新建 ProjectName=P");
  EXPECT_EQ(ReadText(m_plans / "P" / "Plan.xml"), "<a/>");
  Json overwrite = Add("P", "PGIvPg==", "修改覆盖特定Project进度数据");
  // The new data shares no key with the old, so a merge would leave "tasks" behind; the file must
  // hold {"v":2} alone.
  overwrite["PlanData"] = {{"v", 2}};
  EXPECT_EQ(nktest::ErrorCodeOf(Edit(overwrite)), 0);
  EXPECT_EQ(ReadText(m_plans / "P" / "Plan.json"), R"({"v":2})");
  EXPECT_EQ(ReadText(m_plans / "P" / "Plan.xml"), "<b/>");
  a = Query(Read("P"));
  EXPECT_EQ(
      a.text,
      R"({"PlanData":{"v":2},"ProjectXMLData":"PGIvPg==","Error":{"ErrorCode":0,"DisplayText":""}})");
  // A read-only file does not keep a plan.
  fs::permissions(m_plans / "P" / "Plan.xml", fs::perms::owner_read);
  a = Edit({{"Type", "删除Project进度数据"}, {"ProjectName", "P"}});
  EXPECT_EQ(a.text, R"({"Error":{"ErrorCode":0,"DisplayText":""}})");
  EXPECT_FALSE(fs::exists(m_plans / "P"));
  // Deleting a plan that does not exist is a success, so a repeated delete does no harm.
  a = Edit({{"Type", "删除Project进度数据"}, {"ProjectName", "never"}});
  EXPECT_EQ(a.text, R"({"Error":{"ErrorCode":0,"DisplayText":""}})");
}

TEST_F(Plans, BrokenPlans) {
  // Plan.xml that decodes to nothing: Plan.json is written, the XML answers 1.
  nktest::Answer a = Edit(Add("E", ""));
  EXPECT_EQ(nktest::ErrorCodeOf(a), 1);
  EXPECT_EQ(nktest::DisplayTextOf(a), "Plan.xml文件写出错");
  // The JSON is written before the XML and is not taken back when the XML fails, so a failed add
  // still leaves a plan folder. The reads below build on this half plan.
  EXPECT_TRUE(fs::exists(m_plans / "E" / "Plan.json"));
  EXPECT_FALSE(fs::exists(m_plans / "E" / "Plan.xml"));
  EXPECT_EQ(nktest::ErrorCodeOf(Edit(Add("E2", "not*base64"))), 1);
  // No Plan.xml: 14 with its path, and the data still there.
  a = Query(Read("E"));
  EXPECT_EQ(nktest::ErrorCodeOf(a), 14);
  EXPECT_EQ(nktest::DisplayTextOf(a), "文件无法打开 " + (m_plans / "E" / "Plan.xml").string());
  // An answer with an error can still carry data: PlanData was read before Plan.xml failed to
  // open.
  EXPECT_EQ(a.json["PlanData"]["名称"], "计划");
  // Plan.json that is no JSON object: 14 and no data.
  for (const char* body : {"{broken", "[1,2]", ""}) {
    // E still has no Plan.xml, yet the message is about Plan.json: the JSON is checked first and a
    // bad one ends the read.
    WriteText(m_plans / "E" / "Plan.json", body);
    a = Query(Read("E"));
    EXPECT_EQ(nktest::ErrorCodeOf(a), 14);
    EXPECT_EQ(nktest::DisplayTextOf(a), "Plan.json格式读取时出错");
    EXPECT_FALSE(a.json.contains("PlanData"));
  }
  // With neither file there, the path in the message is that of Plan.json, again the first one
  // opened.
  a = Query(Read("missing"));
  EXPECT_EQ(nktest::DisplayTextOf(a),
            "文件无法打开 " + (m_plans / "missing" / "Plan.json").string());
}

struct RequestCase {
  const char* request;
  bool edit;
  const char* answer;  // nullptr: NULL
};

TEST_F(Plans, RequestTable) {
  // The two calls differ on text that is no JSON object: a query answers NULL, an edit answers 6.
  // A missing or null Type gets the short message, while any other wrong Type is quoted with the
  // actions of that call, so a delete sent to the query is refused. Only then are the other
  // members checked, and a ProjectName that is no text counts as missing.
  const RequestCase cases[] = {
      {"not json", false, nullptr},
      {"[1]", false, nullptr},
      {"not json", true, R"({"Error":{"ErrorCode":6,"DisplayText":"API参数无效，JSON识别出错"}})"},
      {"{}", false, R"({"Error":{"ErrorCode":6,"DisplayText":"API参数无效"}})"},
      {R"({"Type":null})", true, R"({"Error":{"ErrorCode":6,"DisplayText":"API参数无效"}})"},
      {R"({"Type":"删除Project进度数据"})", false,
       R"({"Error":{"ErrorCode":6,"DisplayText":"API参数json内容无效 Type:删除Project进度数据 实际可选值: 获取Project清单、获取特定Project进度数据"}})"},
      {R"({"Type":"获取Project清单"})", true,
       R"({"Error":{"ErrorCode":6,"DisplayText":"API参数json内容无效 Type:获取Project清单 实际可选值: 添加新的Project进度数据、修改覆盖特定Project进度数据、删除Project进度数据"}})"},
      {R"({"Type":5})", false,
       R"({"Error":{"ErrorCode":6,"DisplayText":"API参数json内容无效 Type:5 实际可选值: 获取Project清单、获取特定Project进度数据"}})"},
      {R"({"Type":"获取特定Project进度数据"})", false,
       R"({"Error":{"ErrorCode":6,"DisplayText":"API参数json内容缺失 ProjectName"}})"},
      {R"({"Type":"获取特定Project进度数据","ProjectName":3})", false,
       R"({"Error":{"ErrorCode":6,"DisplayText":"API参数json内容缺失 ProjectName"}})"},
      {R"({"Type":"删除Project进度数据","ProjectName":null})", true,
       R"({"Error":{"ErrorCode":6,"DisplayText":"API参数json内容缺失 ProjectName"}})"},
      {R"({"Type":"添加新的Project进度数据","ProjectName":"A","PlanData":[],"ProjectXMLData":"QQ=="})",
       true,
       R"({"Error":{"ErrorCode":6,"DisplayText":"API参数json内容缺失或格式不正确 ProjectName、PlanData"}})"},
      {R"({"Type":"修改覆盖特定Project进度数据","ProjectName":"A","PlanData":{}})", true,
       R"({"Error":{"ErrorCode":6,"DisplayText":"API参数json内容缺失或格式不正确 ProjectName、PlanData"}})"},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.request);
    char* answer =
        c.edit ? ProjPlanEdit("Main", "F1", c.request) : ProjPlanQuery("Main", "F1", c.request);
    // NULL is an expected result here, so it is compared before the answer is taken as JSON.
    if (c.answer == nullptr) {
      EXPECT_EQ(answer, nullptr);
      continue;
    }
    EXPECT_EQ(nktest::TakeAnswer(answer).text, c.answer);
  }
  // A NULL request is handled like unreadable text: NULL from the query, 6 from the edit.
  EXPECT_EQ(ProjPlanQuery("Main", "F1", nullptr), nullptr);
  EXPECT_EQ(nktest::ErrorCodeOf(nktest::TakeAnswer(ProjPlanEdit("Main", "F1", nullptr))), 6);
}

TEST_F(Plans, FrameErrors) {
  const char* request = R"({"Type":"获取Project清单"})";
  EXPECT_EQ(nktest::TakeAnswer(ProjPlanQuery(nullptr, "F1", request)).text,
            R"({"Error":{"ErrorCode":6,"DisplayText":"一个或多个参数为NULL"}})");
  // The request holds a query action, which an edit would refuse by its Type; the message about
  // NULL shows that the pointers are checked earlier.
  EXPECT_EQ(nktest::TakeAnswer(ProjPlanEdit("Main", nullptr, request)).text,
            R"({"Error":{"ErrorCode":6,"DisplayText":"一个或多个参数为NULL"}})");
  EXPECT_EQ(nktest::TakeAnswer(ProjPlanQuery("Nope", "F1", request)).text,
            R"({"Error":{"ErrorCode":2,"DisplayText":"仓库 Nope 未定义"}})");
  // The depot folder itself holds plans too.
  EXPECT_EQ(nktest::ErrorCodeOf(nktest::TakeAnswer(ProjPlanQuery("Main", "", request))), 0);
  EXPECT_TRUE(fs::is_directory(m_depot / "ProjPlan" / "Project"));
}

// Every byte of Plan.xml survives the round trip: the stored file equals the client's (cmp), the
// XML ones still parse (xmllint), and the answered base64 is coreutils' own text.
TEST_F(Plans, XmlRoundTrips) {
  const fs::path samples = nktest::Folder("samples");
  // FF FE is the little-endian byte order mark. The loop then widens each ASCII character with a
  // zero byte, so "<" becomes 3C 00.
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?><plan n=\"1\"/>")) {
    utf16 += c;
    utf16 += '\0';
  }
  struct Sample {
    const char* name;
    std::string bytes;
    bool xml;
  };
  // Samples with zero bytes are built with an explicit length, since a plain literal would end at
  // the first zero: "nul" would shrink from 15 bytes to "<a>".
  const Sample samplesTable[] = {
      {"ascii", "<?xml version=\"1.0\"?>\n<plan><task id=\"1\">挖</task></plan>\n", true},
      {"utf16", utf16, true},
      {"nul", std::string("<a>\0\0b</a>\0tail", 15), false},
      {"binary", std::string("\x00\xFF\x10\x80\x00", 5), false},
  };
  for (const Sample& s : samplesTable) {
    SCOPED_TRACE(s.name);
    const fs::path file = samples / (std::string(s.name) + ".xml");
    WriteText(file, s.bytes);
    // The sample is parsed before it is stored, so a later xmllint failure can only come from the
    // stored copy.
    if (s.xml) {
      ASSERT_EQ(Shell("xmllint --noout '" + file.string() + "'"), 0);
    }
    const std::string b64 = Base64Of(file);
    ASSERT_EQ(nktest::ErrorCodeOf(Edit(Add(s.name, b64))), 0);
    const fs::path stored = m_plans / s.name / "Plan.xml";
    EXPECT_EQ(Shell("cmp -s '" + file.string() + "' '" + stored.string() + "'"), 0);
    if (s.xml) {
      EXPECT_EQ(Shell("xmllint --noout '" + stored.string() + "'"), 0);
    }
    const nktest::Answer a = Query(Read(s.name));
    ASSERT_EQ(nktest::ErrorCodeOf(a), 0);
    const std::string answered = a.json["ProjectXMLData"];
    // Comparing the text, not just the decoded bytes, also fixes the padding and the absence of
    // line breaks.
    EXPECT_EQ(answered, b64);
    const fs::path back = samples / (std::string(s.name) + ".back");
    WriteText(samples / "answer.b64", answered);
    ASSERT_EQ(
        Shell("base64 -d '" + (samples / "answer.b64").string() + "' > '" + back.string() + "'"),
        0);
    EXPECT_EQ(Shell("cmp -s '" + file.string() + "' '" + back.string() + "'"), 0);
  }
  // Empty: the documented write error, no file.
  WriteText(samples / "empty.xml", "");
  // An empty file encodes to an empty text, which is what the next request sends as its XML.
  EXPECT_EQ(Base64Of(samples / "empty.xml"), "");
  EXPECT_EQ(nktest::ErrorCodeOf(Edit(Add("empty", ""))), 1);
  EXPECT_FALSE(fs::exists(m_plans / "empty" / "Plan.xml"));
}

// Folders that leave the depot are refused before anything is made; plan names that are not one
// entry of the plan folder read as missing, and nothing outside it is read or deleted.
TEST_F(Plans, Traversal) {
  // The victim lies beside the depot and holds both plan files, so a path that got out would find
  // a complete plan to read or delete.
  const fs::path victim = m_depot.parent_path() / "victim";
  WriteText(victim / "Plan.json", R"({"secret":1})");
  WriteText(victim / "Plan.xml", "<s/>");
  // Both separators, absolute forms, a drive prefix and a control character are covered, for the
  // query and the edit alike.
  const char* folders[] = {"..", "../x", "F1/../..", "/abs", "\\abs", "c:x", "F1\\..\\..", "a\nb"};
  for (const char* folder : folders) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(
        nktest::TakeAnswer(ProjPlanQuery("Main", folder, R"({"Type":"获取Project清单"})")).text,
        R"({"Error":{"ErrorCode":6,"DisplayText":"API参数无效"}})");
    EXPECT_EQ(nktest::ErrorCodeOf(nktest::TakeAnswer(
                  ProjPlanEdit("Main", folder, Add("x", "QQ==").dump().c_str()))),
              6);
  }
  // This is where ".." as a folder would have put its plans.
  EXPECT_FALSE(fs::exists(m_depot.parent_path() / "ProjPlan"));
  // Four steps up from m_plans pass Project, ProjPlan, F1 and the depot, so this name points
  // exactly at the victim folder.
  const std::string up = "../../../../" + victim.filename().string();
  const std::vector<std::string> names = {"..",  ".",    "",    "a/b",      "a\\b",
                                          "c:x", "../x", "...", ".nktmp-x", up};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(nktest::DisplayTextOf(Query(Read(name))), "API参数json内容缺失 ProjectName");
    EXPECT_EQ(nktest::DisplayTextOf(Edit({{"Type", "删除Project进度数据"}, {"ProjectName", name}})),
              "API参数json内容缺失 ProjectName");
    // The add uses one message for all its members, so a bad name reads differently here than in
    // the read and the delete.
    EXPECT_EQ(nktest::DisplayTextOf(Edit(Add(name, "QQ=="))),
              "API参数json内容缺失或格式不正确 ProjectName、PlanData");
  }
  EXPECT_EQ(ReadText(victim / "Plan.json"), R"({"secret":1})");
  // A link inside a plan is removed itself; what it points at stays.
  ASSERT_EQ(nktest::ErrorCodeOf(Edit(Add("L", "QQ=="))), 0);
  // A recursive delete that followed links would empty the victim through this one.
  fs::create_directory_symlink(victim, m_plans / "L" / "link");
  EXPECT_EQ(nktest::ErrorCodeOf(Edit({{"Type", "删除Project进度数据"}, {"ProjectName", "L"}})), 0);
  EXPECT_FALSE(fs::exists(m_plans / "L"));
  EXPECT_EQ(ReadText(victim / "Plan.xml"), "<s/>");
}

// "a/b", "a\b" and "A/b/" spellings of the depot and folder name one lock, which a clip holder
// of the folder shares: the plan call waits for it.
TEST_F(Plans, OneLockPerFolder) {
  fs::create_directories(m_depot / "a" / "b");
  // Slash, backslash, a doubled separator and one at the end must all become "a\b" in the lock
  // name. The call also says "MAIN" while the lock is held under "Main", so the registered
  // spelling of the depot counts.
  for (const char* folder : {"a/b", "a\\b", "a//b/"}) {
    SCOPED_TRACE(folder);
    CNamedEventLock holder;
    ASSERT_TRUE(holder.Acquire(u"nkRPC_Main_a\\b", 1000));
    // Atomic because the calling thread sets it while this one reads it.
    std::atomic<bool> done{false};
    std::thread call([&] {
      nkFreeMem(ProjPlanQuery("MAIN", folder, R"({"Type":"获取Project清单"})"));
      done = true;
    });
    // Long enough for a call that ignored the lock to finish and set done.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // EXPECT and not ASSERT: leaving the test here would destroy a thread that was not joined,
    // which ends the process.
    EXPECT_FALSE(done.load());
    // The release has to come before the join, as the call cannot return while the lock is held.
    holder.Release();
    call.join();
    EXPECT_TRUE(done.load());
  }
}

}  // namespace
}  // namespace nkworkspace
