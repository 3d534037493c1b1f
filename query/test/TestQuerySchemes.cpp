// Query schemes and their icons: the schemes handed on unchanged, and the icon names that reach
// a file (only bare picture names inside the depot's query folder).
#include <gtest/gtest.h>

#include <unistd.h>

#include "PlacesTestKit.h"
#include "nkfcu/NkHostApi.h"
#include "nkfcu/testkit/Answers.h"
#include "nkquery/Places.h"

namespace {

// Each test fills a fresh depot folder with scheme files or pictures, calls the query layer and
// checks what comes back. Scheme calls answer JSON for success and failure alike. Icon calls have
// three outcomes: the file's bytes with their length, NULL with length 0 for a name that is not
// served, and error JSON for bad arguments. The environment registers the depot before any test
// body runs; the module stays unlinked because nothing here searches a database.
const auto* const kInstall =
    ::testing::AddGlobalTestEnvironment(new placetest::InstallEnvironment(false));

TEST(QuerySchemes, HandedOnUnchanged) {
  const std::string folder = placetest::NewFolder();
  const auto file = placetest::QueryFolder(folder) / "Schemes.json";
  // "b" stands before "a" and "z" before "a", so a writer that sorts members would fail the strict
  // comparison below. The list also mixes in a number, a text and an array, since entries need not
  // be objects.
  const std::string schemes =
      R"([{"name":"学校","icon":"school.png","where":{"b":1,"a":[1.5,"x"]}},{"z":null,"a":true},)"
      R"({"名称":"医院"},7,"text",[1,2]])";
  placetest::WriteText(file, R"({"other":1,"schemes":)" + schemes + "}");
  nktest::Answer a = nktest::TakeAnswer(nkquery::QuerySchemeGet(placetest::kDepot, folder.c_str()));
  EXPECT_TRUE(nktest::SameJson(
      a.text,
      R"({"Error":{"ErrorCode":0,"DisplayText":"获取查询方案成功"},"schemes":)" + schemes + "}",
      nktest::Order::Strict));
  // An empty list is a success that answers an empty array, unlike a missing "schemes" member,
  // which is an error in the Failures test.
  placetest::WriteText(file, R"({"schemes":[]})");
  a = nktest::TakeAnswer(nkquery::QuerySchemeGet(placetest::kDepot, folder.c_str()));
  EXPECT_EQ(a.text, R"({"Error":{"ErrorCode":0,"DisplayText":"获取查询方案成功"},"schemes":[]})");
  // The depot folder itself.
  std::filesystem::create_directories(placetest::DepotRoot() / "query");
  placetest::WriteText(placetest::DepotRoot() / "query" / "Schemes.json", R"({"schemes":[1]})");
  EXPECT_EQ(nktest::ErrorCodeOf(nktest::TakeAnswer(nkquery::QuerySchemeGet(placetest::kDepot, ""))),
            0);
}

// The folder is only the argument of the call; the file content goes into the test's own folder
// whatever the row passes.
struct SchemeCase {
  const char* what;
  const char* depot;
  const char* folder;
  const char* file;  // content of Schemes.json, NULL: no file
  int code;
  const char* text;
};

TEST(QuerySchemes, Failures) {
  const std::string folder = placetest::NewFolder();
  // A valid scheme file is placed beside the depot, where both ".." and "a\..\.." would lead. If
  // climbing were followed, those rows would answer code 0, so their error shows a refusal and not
  // just an absent file.
  std::filesystem::create_directories(placetest::DepotRoot().parent_path() / "query");
  placetest::WriteText(placetest::DepotRoot().parent_path() / "query" / "Schemes.json",
                       R"({"schemes":["outside"]})");
  const SchemeCase cases[] = {
      {"NULL depot", nullptr, folder.c_str(), R"({"schemes":[]})", 8, "参数为NULL"},
      {"NULL folder", placetest::kDepot, nullptr, R"({"schemes":[]})", 8, "参数为NULL"},
      {"unknown depot", "nosuch", folder.c_str(), R"({"schemes":[]})", 5, "指定仓库路径为空"},
      {"no file", placetest::kDepot, folder.c_str(), nullptr, 5, "读取方案查询配置文件错误"},
      {"not JSON", placetest::kDepot, folder.c_str(), "{", 5, "读取方案查询配置文件错误"},
      {"no schemes", placetest::kDepot, folder.c_str(), "{}", 5, "方案查询配置文件数据错误"},
      {"schemes an object", placetest::kDepot, folder.c_str(), R"({"schemes":{}})", 5,
       "方案查询配置文件数据错误"},
      {"climbing folder", placetest::kDepot, "..", R"({"schemes":[]})", 5,
       "读取方案查询配置文件错误"},
      {"climbing inside", placetest::kDepot, "a\\..\\..", R"({"schemes":[]})", 5,
       "读取方案查询配置文件错误"},
  };
  const auto file = placetest::QueryFolder(folder) / "Schemes.json";
  for (const SchemeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing the file first keeps the previous row's content from reaching the "no file" row. On
    // the first pass there is nothing to remove, which is no error.
    std::filesystem::remove(file);
    if (c.file != nullptr) placetest::WriteText(file, c.file);
    const nktest::Answer a = nktest::TakeAnswer(nkquery::QuerySchemeGet(c.depot, c.folder));
    EXPECT_EQ(nktest::ErrorCodeOf(a), c.code);
    EXPECT_EQ(nktest::DisplayTextOf(a), c.text);
  }
}

struct IconCase {
  const char* what;
  const char* folder;  // NULL: the test's folder
  const char* icon;
  bool served;
};

TEST(QuerySchemeIcons, OnlyBarePictureNames) {
  const std::string folder = placetest::NewFolder();
  const auto q = placetest::QueryFolder(folder);
  // The explicit length of 16 keeps the zero bytes; without it the string would end after the
  // first 8.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  placetest::WriteText(q / "school.png", png);
  placetest::WriteText(q / "Upper.JPEG", "jpeg bytes");
  placetest::WriteText(q / "empty.gif", "");
  placetest::WriteText(q / "POIConfig.json", R"({"poi":[{"connection":"PWD=secret"}]})");
  placetest::WriteText(q / "notes.txt", "text");
  // A folder with a picture's extension shows that a matching name alone is not enough to be
  // served.
  std::filesystem::create_directories(q / "sub.png");
  std::filesystem::create_directories(q / "deeper");
  placetest::WriteText(q / "deeper" / "x.png", png);
  // From <depot>/<folder>/query, "../../outside.png" names exactly this file, so that row is
  // refused although the picture exists.
  placetest::WriteText(placetest::DepotRoot() / "outside.png", png);
  // The link has a bare picture name, so the name gives no reason to refuse it; what counts is
  // that it leads out of the depot.
  std::filesystem::create_symlink("/etc/hostname", q / "link.png");
  const IconCase cases[] = {
      {"a png", nullptr, "school.png", true},
      {"upper-case extension", nullptr, "Upper.JPEG", true},
      {"empty file", nullptr, "empty.gif", true},
      {"empty name", nullptr, "", false},
      {"a folder", nullptr, "sub.png", false},
      {"a sub-folder's file", nullptr, "deeper/x.png", false},
      {"backslash form", nullptr, "deeper\\x.png", false},
      {"climbing", nullptr, "..\\x", false},
      {"climbing to a png", nullptr, "../../outside.png", false},
      {"absolute", nullptr, "/abs", false},
      {"absolute png", nullptr, "/etc/x.png", false},
      {"the configuration", nullptr, "POIConfig.json", false},
      {"not a picture", nullptr, "notes.txt", false},
      {"missing", nullptr, "nosuch.png", false},
      {"bare extension", nullptr, ".png", false},
      {"a link out of the depot", nullptr, "link.png", false},
      {"climbing folder", "..", "outside.png", false},
      {"absolute folder", "/etc", "x.png", false},
  };
  for (const IconCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting at -1 shows that the call itself sets the length to 0 for a refused name.
    int len = -1;
    char* bytes = nkquery::QuerySchemeIcon(placetest::kDepot, c.folder ? c.folder : folder.c_str(),
                                           c.icon, &len);
    if (!c.served) {
      EXPECT_EQ(bytes, nullptr);
      EXPECT_EQ(len, 0);
      // The pointer is NULL when the row passes; freeing matters when an icon was served against
      // expectation, as EXPECT_EQ lets the loop go on.
      nkFreeMem(bytes);
      continue;
    }
    // Must stop the test here, because building a string from NULL below would be undefined.
    ASSERT_NE(bytes, nullptr);
    // The empty file expects a non-NULL pointer with length 0, which sets it apart from a refusal,
    // where the length is 0 too but the pointer is NULL.
    const std::string expected = std::string(c.icon) == "school.png"   ? png
                                 : std::string(c.icon) == "Upper.JPEG" ? "jpeg bytes"
                                                                       : "";
    EXPECT_EQ(std::string(bytes, static_cast<size_t>(len)), expected);
    nkFreeMem(bytes);
  }
}

TEST(QuerySchemeIcons, BadArgumentsAnswerErrorJsonAndLeaveTheLength) {
  const std::string folder = placetest::NewFolder();
  struct Case {
    const char *depot, *folder, *icon;
    bool withLen;
    int code;
  };
  // Folder "f" is never created, so the expected codes come from the arguments alone: 8 for any
  // NULL, 5 for an unknown depot.
  const Case cases[] = {
      {nullptr, "f", "a.png", true, 8},           {placetest::kDepot, nullptr, "a.png", true, 8},
      {placetest::kDepot, "f", nullptr, true, 8}, {placetest::kDepot, "f", "a.png", false, 8},
      {"nosuch", "f", "a.png", true, 5},
  };
  for (const Case& c : cases) {
    // 77 is a marker that must survive the call: error JSON leaves the length alone, whereas a
    // refused name sets it to 0. In the row without a length pointer the check holds trivially.
    int len = 77;
    const nktest::Answer a = nktest::TakeAnswer(
        nkquery::QuerySchemeIcon(c.depot, c.folder, c.icon, c.withLen ? &len : nullptr));
    EXPECT_EQ(nktest::ErrorCodeOf(a), c.code);
    EXPECT_EQ(nktest::DisplayTextOf(a), c.code == 8 ? "参数为NULL" : "指定仓库路径为空");
    EXPECT_EQ(len, 77);
  }
}

}  // namespace
