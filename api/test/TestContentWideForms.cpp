// The W forms of the project content exports answer exactly what their A forms answer, for NULL,
// ASCII and CJK texts, in the code page the process runs with (UTF-8 or GBK); the projection
// exports hand out buffers the host frees.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "WideFormsKit.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestSupport.h"
#include "nkfcu/NkStringUtils.h"
#include "norka/NorkaTileset.h"

namespace {
namespace fs = std::filesystem;

using nkapitest::Take;
using nkapitest::Text;

// Builds a registered depot holding one project with a model database and a proj.json snapshot,
// then calls the exports on it in pairs. SameAnswers crosses good, unknown and NULL arguments and
// compares only A against W, so it would also pass if both forms failed alike. CjkTextsArrive
// closes that gap by looking for the fixture's own names and texts in the W answers. The
// projection test stands apart: it uses its own folder and takes one entry from add to delete.
class ContentWideForms : public ::testing::Test {
 protected:
  void SetUp() override {
    m_depot = nktest::Folder("仓库");
    nktest::RegistryBuilder().Depot("仓库", m_depot).Apply();
    const fs::path project = m_depot / "项目";
    fs::create_directories(project);
    // The field alias, its group and the log text written here are the strings CjkTextsArrive
    // searches for, so change them together.
    nktest::ModelDbBuilder(project / "模型.nkd")
        .Class(1, "BUILDING", "Buildings", std::nullopt, {{"F_NAME", "名称", "基本", 4, 32}})
        .Log(1700000000, "第一次入库")
        .Write();
    // The unnamed stream is destroyed at the end of the statement, so the file is flushed and
    // closed before a test reads it.
    std::ofstream(project / "proj.json") << R"({"snapshots":{"ss0":["模型"]}})";
  }
  fs::path m_depot;
};

TEST_F(ContentWideForms, SameAnswers) {
  const std::vector<Text> depots = {Text(std::nullopt), {u"仓库"}, {u"未知"}};
  const std::vector<Text> projects = {Text(std::nullopt), {u"项目"}, {u"../项目"}, {u""}};
  for (const Text& d : depots) {
    for (const Text& p : projects) {
      SCOPED_TRACE(NkStringUtils::ToUtf8(d.wide.value_or(u"(null)")) + " / " +
                   NkStringUtils::ToUtf8(p.wide.value_or(u"(null)")));
      EXPECT_EQ(Take(nkProjectHistoryA(d.a(), p.a())), Take(nkProjectHistoryW(d.w(), p.w())));
    }
  }
  const std::vector<Text> requests = {Text(std::nullopt),
                                      {u"{\"datasources\":[\"仓库/项目/模型.nkd\"]}"},
                                      {u"{\"datasources\":[\"未知/x.nkd\"]}"},
                                      {u"不是JSON"}};
  // Request JSON reaches the A form as UTF-8 through u8(), while names go through a(); under GBK
  // the two encodings differ.
  for (const Text& r : requests)
    EXPECT_EQ(Take(nkAttrGetFieldsA(r.u8())), Take(nkAttrGetFieldsW(r.w())));
  const std::vector<Text> databases = {
      Text(std::nullopt), {u"仓库\\项目\\模型.nkd"}, {u"未知.nkd"}};
  for (const Text& db : databases) {
    // C++ leaves open which of the two compared calls runs first, and both work on the same
    // database, so the answer must not depend on the order.
    for (const Text& format : {Text(std::nullopt), Text(u"ktx2"), Text(u"格式")})
      EXPECT_EQ(Take(nkCompressDBTexutreA(db.a(), format.a())),
                Take(nkCompressDBTexutreW(db.w(), format.w())));
    for (const Text& r : requests)
      EXPECT_EQ(Take(nkUpdateDescriptionA(db.a(), r.u8())),
                Take(nkUpdateDescriptionW(db.w(), r.w())));
  }
}

// The CJK texts really went through the W forms.
TEST_F(ContentWideForms, CjkTextsArrive) {
  const std::optional<std::string> history = Take(nkProjectHistoryW(u"仓库", u"项目"));
  ASSERT_TRUE(history);
  EXPECT_NE(history->find(R"("modelCode":"模型","description":"第一次入库")"), std::string::npos)
      << *history;
  // The four backslashes are two in the JSON text and one once parsed; the answer below must name
  // the same file with "/".
  const std::optional<std::string> fields =
      Take(nkAttrGetFieldsW(u"{\"datasources\":[\"仓库\\\\项目\\\\模型.nkd\"]}"));
  ASSERT_TRUE(fields);
  EXPECT_NE(fields->find(R"("alias":"名称","group":"基本")"), std::string::npos) << *fields;
  EXPECT_NE(fields->find(R"("datasources":["仓库/项目/模型.nkd"])"), std::string::npos) << *fields;
  EXPECT_EQ(Take(nkUpdateDescriptionW(u"仓库/项目/模型.nkd", u"{\"description\":\"改过\"}")),
            R"({"Error":{"ErrorCode":0}})");
  // Reading the history again shows that the new description was stored, not just acknowledged.
  EXPECT_NE(Take(nkProjectHistoryW(u"仓库", u"项目"))->find("改过"), std::string::npos);
}

TEST(ContentExports, ProjectionAnswersAreHostBuffers) {
  const fs::path folder = nktest::Folder("坐标系");
  const std::string f = NkStringUtils::ToAnsi(NkStringUtils::FromUtf8(folder.string()));
  char* added = nkCSPrj_Add(f.c_str(), R"({"name":"西安80"})", true);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(std::string(added), R"({"Error":{"ErrorCode":0}})");
  nkFreeMem(added);
  // The list and get calls rely on the entry added above, so they must stay before the delete.
  EXPECT_EQ(Take(nkCSPrj_List(f.c_str())), R"({"Error":{"ErrorCode":0},"items":["西安80"]})");
  EXPECT_EQ(Take(nkCSPrj_Get(f.c_str(), R"({"name":"西安80"})")), R"({"name":"西安80"})");
  EXPECT_EQ(Take(nkCSPrj_GetAll(f.c_str())), R"({"items":[{"name":"西安80"}]})");
  EXPECT_EQ(Take(nkCSPrj_SetDef(f.c_str(), R"({"name":""})")), R"({"Error":{"ErrorCode":0}})");
  EXPECT_EQ(Take(nkCSPrj_Delete(f.c_str(), R"({"name":"西安80"})")),
            R"({"Error":{"ErrorCode":0}})");
  // All eight calls finish before the first answer is taken, so each needs a buffer of its own;
  // one shared buffer would be freed repeatedly.
  for (char* answer :
       {nkCSPrj_Add(nullptr, nullptr, false), nkCSPrj_Delete(nullptr, nullptr),
        nkCSPrj_List(nullptr), nkCSPrj_Get(nullptr, nullptr), nkCSPrj_GetAll(nullptr),
        nkCSPrj_SetDef(nullptr, nullptr), nkCSPrj_GetDef(nullptr, nullptr, false),
        nkCSPrj_GetCurPrjUse(nullptr, nullptr, nullptr, nullptr, nullptr)})
    EXPECT_EQ(Take(answer), R"({"Error":{"ErrorCode":6,"DisplayText":"无效参数"}})");
}

}  // namespace
