// Files of the project store through the library: names and ids with extensions, what reads
// answer, listings and removals, and the names and extensions that are refused before anything
// is touched.
#include <gtest/gtest.h>

#include "MediaTestKit.h"
#include "WorkspaceTestKit.h"
#include "nkfcu/NkExports.h"
#include "nkworkspace/ProjectDataFiles.h"

namespace nkworkspace {
namespace {
using nkwstest::fs::path;

const std::string kText = "stored file bytes";
const void* const kData = kText.data();
const uint32_t kLen = static_cast<uint32_t>(kText.size());

std::string Answer(char* a) {
  std::string s = a != nullptr ? a : "NULL";
  nkFreeMem(a);
  return s;
}

int CodeIn(const std::string& answer) {
  const nlohmann::json a = nlohmann::json::parse(answer, nullptr, false);
  return a.is_object() ? a.value("/Error/ErrorCode"_json_pointer, -1) : -1;
}

struct Read {
  std::string answer, bytes, ext;
};

class PrjFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    depot_ = nkwstest::MakeDepot();
    named_ = depot_ / "P1" / "prjData" / "app" / "NamedFiles";
    ids_ = depot_ / "P1" / "prjData" / "app" / "IdFiles";
  }
  static Read Take(char* answer, char* data, uint32_t len, const char* ext) {
    Read r{Answer(answer), data != nullptr ? std::string(data, len) : "", ext};
    nkFreeMem(data);
    return r;
  }
  static Read ById(int id, const char* app = "app") {
    char* data = nullptr;
    uint32_t len = 0;
    char ext[33] = "?";
    char* answer = GetPrjFileById("Main", "P1", app, id, &data, &len, ext);
    return Take(answer, data, len, ext);
  }
  static Read ByName(const char* name, const char* app = "app") {
    char* data = nullptr;
    uint32_t len = 0;
    char* answer = GetPrjFileByName("Main", "P1", app, name, &data, &len);
    return Take(answer, data, len, "");
  }
  path depot_, named_, ids_;
};

TEST_F(PrjFiles, IdsWithExtensions) {
  EXPECT_EQ(Answer(SetPrjFile("Main", "P1", "app", ".txt", kData, kLen)),
            R"({"objId":1,"Error":{"ErrorCode":0}})");
  EXPECT_EQ(Answer(SetPrjFile("Main", "P1", "app", nullptr, kData, kLen)),
            R"({"objId":2,"Error":{"ErrorCode":0}})");
  EXPECT_EQ(Answer(SetPrjFile("Main", "P1", "app", "", kData, kLen)),
            R"({"objId":3,"Error":{"ErrorCode":0}})");
  EXPECT_TRUE(nkwstest::fs::exists(ids_ / "1.txt"));
  EXPECT_TRUE(nkwstest::fs::exists(ids_ / "2"));
  Read one = ById(1);
  EXPECT_EQ(one.answer, "NULL");
  EXPECT_EQ(one.bytes, kText);
  EXPECT_EQ(one.ext, ".txt");
  EXPECT_EQ(ById(2).ext, "");
  // The set by id replaces every file of the id by one without extension.
  EXPECT_EQ(nkwstest::CodeOf(SetPrjFileById("Main", "P1", "app", 1, "new content!", 12)), 0);
  EXPECT_FALSE(nkwstest::fs::exists(ids_ / "1.txt"));
  EXPECT_EQ(ById(1).bytes, "new content!");
  EXPECT_EQ(ById(1).ext, "");
  // A name with two extensions reads as its id but is no id of the listing or the removal.
  nkwstest::WriteText(ids_ / "7.a.b", kText);
  EXPECT_EQ(ById(7).ext, ".b");
  EXPECT_EQ(nkwstest::Jq(".idFiles", Answer(GetPrjAllFile("Main", "P1", "app"))), "[1,2,3]");
  EXPECT_EQ(nkwstest::CodeOf(RemovePrjFileById("Main", "P1", "app", 7)), 0);
  EXPECT_TRUE(nkwstest::fs::exists(ids_ / "7.a.b"));
  // Removals by list skip texts; a missing id is no failure.
  EXPECT_EQ(nkwstest::CodeOf(DelPrjFileByIds("Main", "P1", "app", R"({"objIds":[2,9,"3"]})")), 0);
  EXPECT_FALSE(nkwstest::fs::exists(ids_ / "2"));
  EXPECT_TRUE(nkwstest::fs::exists(ids_ / "3"));
  const Read missing = ById(5);
  EXPECT_EQ(CodeIn(missing.answer), 2);
  EXPECT_NE(missing.answer.find(" 未发现 "), std::string::npos) << missing.answer;
  EXPECT_NE(missing.answer.find("IdFiles/5.*"), std::string::npos) << missing.answer;
  EXPECT_EQ(nkwstest::CodeOf(SetPrjFileById("Main", "P1", "app", 0, kData, kLen)), 6);
}

// Extensions of new ids that would store a name which never reads back as its id, or lead out
// of the folder, are refused; so are names that leave the collection.
TEST_F(PrjFiles, ExtensionsAndNamesThatAreRefused) {
  const char* const extensions[] = {".tar.gz",   "./x",  ".\\x",
                                    ".a:b",      ".",    "..",
                                    "../../etc", ".a b", ".0123456789012345678901234567890"};
  for (const char* ext : extensions) {
    SCOPED_TRACE(ext);
    EXPECT_EQ(nkwstest::CodeOf(SetPrjFile("Main", "P1", "app", ext, kData, kLen)), 4);
  }
  EXPECT_EQ(nkwstest::CodeOf(
                SetPrjFile("Main", "P1", "app", ".012345678901234567890123456789", kData, kLen)),
            0);  // 31 bytes
  const char* const names[] = {"..", "a/b", "..\\x", "/etc/passwd", "C:x", "a\\..\\b", "a b"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // A leading "." asks for a new id with that extension, refused the same way.
    EXPECT_EQ(nkwstest::CodeOf(SetPrjFile("Main", "P1", "app", name, kData, kLen)), 4);
    EXPECT_EQ(CodeIn(ByName(name).answer), 4);
    EXPECT_EQ(nkwstest::CodeOf(RemovePrjFileByName("Main", "P1", "app", name)), 4);
    const std::string request = nlohmann::json({{"keys", {name}}}).dump();
    EXPECT_EQ(nkwstest::CodeOf(DelPrjFileByNames("Main", "P1", "app", request.c_str())), 4);
  }
  for (const char* app : {"..", "../app", "/tmp"}) {
    SCOPED_TRACE(app);
    EXPECT_EQ(nkwstest::CodeOf(SetPrjFile("Main", "P1", app, "x", kData, kLen)), 6);
  }
  EXPECT_FALSE(nkwstest::fs::exists(depot_ / "P1" / "x"));
  EXPECT_EQ(nkwstest::Jq(".idFiles", Answer(GetPrjAllFile("Main", "P1", "app"))), "[1]");
}

TEST_F(PrjFiles, NamedFiles) {
  // Without an app the files live in prjData/NamedFiles.
  ASSERT_EQ(nkwstest::CodeOf(SetPrjFile("Main", "P1", nullptr, "plan{1}.dwg", kData, kLen)), 0);
  EXPECT_TRUE(nkwstest::fs::exists(depot_ / "P1" / "prjData" / "NamedFiles" / "plan{1}.dwg"));
  EXPECT_EQ(ByName("plan{1}.dwg", nullptr).bytes, kText);
  EXPECT_EQ(nkwstest::Jq(".namedFiles", Answer(GetPrjAllFile("Main", "P1", nullptr))),
            R"(["plan{1}.dwg"])");
  EXPECT_EQ(nkwstest::CodeOf(RemovePrjFileByName("Main", "P1", nullptr, "plan{1}.dwg")), 0);
  EXPECT_EQ(nkwstest::CodeOf(RemovePrjFileByName("Main", "P1", nullptr, "plan{1}.dwg")), 0);
  const Read missing = ByName("plan{1}.dwg", nullptr);
  EXPECT_EQ(missing.answer.rfind(R"({"Error":{"ErrorCode":2,"DisplayText":" 未发现 )", 0), 0u)
      << missing.answer;
  EXPECT_NE(missing.answer.find("NamedFiles/plan{1}.dwg\""), std::string::npos) << missing.answer;
  // A folder of that name is no file; its removal is refused.
  nkwstest::fs::create_directories(named_ / "dir");
  EXPECT_EQ(CodeIn(ByName("dir").answer), 2);
  EXPECT_EQ(nkwstest::CodeOf(RemovePrjFileByName("Main", "P1", "app", "dir")), 403);
  // Data checked before the stored file is replaced.
  ASSERT_EQ(nkwstest::CodeOf(SetPrjFile("Main", "P1", "app", "keep", kData, kLen)), 0);
  EXPECT_EQ(nkwstest::CodeOf(SetPrjFile("Main", "P1", "app", "keep", nullptr, kLen)), 6);
  EXPECT_EQ(nkwstest::CodeOf(SetPrjFile("Main", "P1", "app", "keep", kData, 3)), 5);
  EXPECT_EQ(ByName("keep").bytes, kText);
  EXPECT_EQ(nkwstest::CodeOf(RemovePrjAllFile("Main", "P1", "app")), 0);
  EXPECT_EQ(nkwstest::Jq("[.namedFiles,.idFiles]", Answer(GetPrjAllFile("Main", "P1", "app"))),
            R"([[],[]])");
  EXPECT_EQ(nkwstest::CodeOf(RemovePrjAllFile("Main", nullptr, "app")), 6);
  EXPECT_EQ(nkwstest::CodeOf(DelPrjFileByNames("Main", "P1", "app", "{")), 6);
  EXPECT_EQ(nkwstest::CodeOf(DelPrjFileByIds("Main", "P1", "app", R"({"keys":[]})")), 6);
}

}  // namespace
}  // namespace nkworkspace
