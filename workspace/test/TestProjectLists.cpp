// Project lists of a folder and of a depot, screenshots and layer lists: fixtures of project
// files with the least content that shows each rule, and the exact answers.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "WorkspaceTestKit.h"
#include "nkfcu/NkHostApi.h"
#include "nkfcu/NkStringUtils.h"
#include "nkworkspace/ProjectLists.h"

namespace nkworkspace {
namespace {
namespace fs = std::filesystem;
using nkwstest::WriteText;

// Passes a UTF-8 folder name to the wide function. The converted string is a temporary that lives
// until the end of the full expression, so its pointer is valid during the call.
std::string ListOf(const std::string& folder) {
  return nktest::TakeAnswer(GetPrjListW(NkStringUtils::FromUtf8(folder).c_str())).text;
}

// Items of root.json come first, then those of the other files in name order, and a name that is
// already present, compared without case, is dropped. Here "Cat" shuts out b.json and "A" shuts
// out h.json.
TEST(FolderProjectList, CatalogueAndFiles) {
  const fs::path dir = nktest::Folder("list");
  // The 5 in "data" is no object and disappears from the answer, and the number in "info" gives
  // way to an object with the path and the state of the catalogue.
  WriteText(dir / "root.json", R"({"title":"T","data":[{"name":"Cat"},5],"info":0})");
  // Without a "uri" of its own a project gets one made from its file name, ./asset/json/a.json.
  // The screenshot is trimmed before the same prefix is added, so " shot.png " becomes
  // ./asset/json/shot.png.
  WriteText(dir / "a.json",
            R"({"name":"A","screenshot":" shot.png ","layers":[],"camera_param":{"x":1}})");
  WriteText(dir / "b.json", R"({"name":"cat","uri":"x"})");  // the catalogue has it already
  WriteText(dir / "c.json", R"({"name":"C","uri":"http://u/c.json","screenshot":"s/c.png"})");
  WriteText(dir / "d.json", R"({"name":"D"})");  // neither "uri" nor "layers"
  // An empty name and, in the next file, JSON that breaks off both leave the project out without
  // an error in the answer.
  WriteText(dir / "e.json", R"({"name":"","layers":[]})");
  WriteText(dir / "f.json", R"({"name":)");
  // "layers" only has to be present, even the number 1 will do. A screenshot of blanks trims to
  // nothing and leaves the bare prefix ./asset/json/.
  WriteText(dir / "g.json", R"({"name":"G","screenshot":"   ","layers":1})");
  WriteText(dir / "h.json", R"({"name":"a","uri":"dup"})");  // same name as a.json, other case
  // A folder whose name ends in .json must not be taken for a project file.
  fs::create_directories(dir / "sub.json");
  // The answer gives the folder with exactly one closing slash, however the caller spelled it.
  const std::string path = dir.string() + "/";
  const std::string expect =
      R"({"title":"T","data":[{"name":"Cat"},)"
      R"({"name":"A","screenshot":"./asset/json/shot.png","uri":"./asset/json/a.json","camera_param":{"x":1}},)"
      R"({"name":"C","screenshot":"s/c.png","uri":"http://u/c.json"},)"
      R"({"name":"G","screenshot":"./asset/json/","uri":"./asset/json/g.json"}],)"
      R"("info":{"path":")" +
      path + R"(","root":true}})";
  EXPECT_EQ(ListOf(dir.string()), expect);
  // Windows separators and trailing separators name the same folder.
  std::string windows = dir.string() + "\\\\";
  // Turns every slash into a backslash, so the call must restore the separators inside the path as
  // well as strip the two at its end.
  for (char& c : windows)
    if (c == '/') c = '\\';
  EXPECT_EQ(ListOf(windows), expect);
}

TEST(FolderProjectList, WithoutCatalogue) {
  const fs::path dir = nktest::Folder("list");
  WriteText(dir / "a.json", R"({"name":"A","uri":"u"})");
  // A missing root.json is no failure: the list is still built, and info.root carries the message
  // where it would otherwise be true.
  EXPECT_EQ(ListOf(dir.string()), R"({"data":[{"name":"A","uri":"u"}],"info":{"path":")" +
                                      dir.string() + R"(/","root":"文件不存在：root.json"}})");
  EXPECT_EQ(nktest::TakeAnswer(GetPrjListW(nullptr)).text,
            R"({"Error":{"ErrorCode":6,"DisplayText":"nkGetPrjList参数为NULL"}})");
  EXPECT_EQ(nktest::TakeAnswer(GetPrjListW(u"")).text,
            R"({"Error":{"ErrorCode":6,"DisplayText":"nkGetPrjList参数为NULL"}})");
}

// Covers the three outcomes for a file in a depot: it is listed, it is reported in ErrorItems, or
// it is silently passed over because it has neither "uri" nor "layers".
TEST(DepotProjectList, ItemsRepairsAndErrors) {
  const fs::path depot = nkwstest::MakeDepot("Main");
  WriteText(depot / "p1.json", R"({"name":"One","screenshot":"s.png","layers":[]})");
  // The name is a number, so the listing uses "undefine" instead and also writes it back to the
  // file. Listing can therefore change project files.
  WriteText(depot / "p2.json", R"({"uri":"http://x/p2.json","camera_param":[1],"name":7})");
  // The unusual spacing makes a rewrite visible even if the content stayed the same.
  const std::string notProject = "{ \"title\" : \"no project\" }";
  WriteText(depot / "p3.json", notProject);
  WriteText(depot / "bad.json", "{");
  // Only the last extension is cut off, so the project code is "v1.2" and not "v1".
  WriteText(depot / "v1.2.json", R"({"name":"V","screenshot":"http://s/v.png","layers":0})");
  // The depot is registered as "Main" but asked for as "main". The answer and its addresses repeat
  // the caller's spelling.
  const nktest::Answer a = nktest::TakeAnswer(PrjListA("main", "http://h/"));
  EXPECT_EQ(
      nkwstest::Jq("del(.ErrorItems)", a.text),
      R"({"Error":{"ErrorCode":0},"data":[)"
      R"({"name":"One","screenshot":"http://h/prj/image/main/s.png","depot":"main","prjCode":"p1","uri":"http://h/prj/layer/main/p1"},)"
      R"({"name":"undefine","depot":"main","prjCode":"p2","uri":"http://x/p2.json","camera_param":[1]},)"
      R"({"name":"V","screenshot":"http://s/v.png","depot":"main","prjCode":"v1.2","uri":"http://h/prj/layer/main/v1.2"}]})");
  EXPECT_EQ(nkwstest::Jq(".ErrorItems|map(.Error.ErrorCode)", a.text), "[5]");
  EXPECT_EQ(nkwstest::Jq(".name", (depot / "p2.json").string(), true), "\"undefine\"");
  EXPECT_EQ(nkwstest::ReadText(depot / "p3.json"), notProject);  // no project: never written
}

TEST(DepotProjectList, EmptyDepotAndArguments) {
  const fs::path depot = nkwstest::MakeDepot("Main");
  EXPECT_EQ(nktest::TakeAnswer(PrjListA("Main", "")).text,
            R"({"Error":{"ErrorCode":16,"DisplayText":"仓库 Main 中没有项目数据"}})");
  // Valid JSON that is no object counts as a bad file: the answer keeps code 16 for a depot
  // without projects, but now lists one error item.
  WriteText(depot / "bad.json", "[1]");
  EXPECT_EQ(nkwstest::Jq("[.Error.ErrorCode,(.ErrorItems|length)]",
                         nktest::TakeAnswer(PrjListA("Main", "")).text),
            "[16,1]");
  EXPECT_EQ(nktest::TakeAnswer(PrjListA(nullptr, "")).text,
            R"({"Error":{"ErrorCode":8,"DisplayText":"参数为NULL"}})");
  EXPECT_EQ(nktest::TakeAnswer(PrjListA("Nope", "")).text,
            R"({"Error":{"ErrorCode":2,"DisplayText":"未发现指定的仓库“Nope”"}})");
}

// A refused file gives NULL and length 0, whereas a bad depot or argument gives an error text and
// leaves the length untouched. That difference is how a caller tells the two apart.
TEST(ProjectImage, PicturesInsideTheDepotOnly) {
  const fs::path depot = nkwstest::MakeDepot("Main");
  const fs::path outside = nktest::Folder("outside");
  WriteText(depot / "shot.png", "PNGDATA");
  WriteText(depot / "sub" / "a.JPG", "JPEGDATA");
  WriteText(depot / "e.png", "");
  WriteText(depot / "POIConfig.json", R"({"poi":[{"connection":"secret"}]})");
  // The target really exists and has a picture's extension, so the two links below can fail only
  // because they lead out of the depot.
  WriteText(outside / "x.png", "OUTSIDE");
  fs::create_directories(depot / "dir.png");
  fs::create_symlink(outside / "x.png", depot / "out.png");
  fs::create_symlink(outside, depot / "linked");
  struct Case {
    const char* file;
    const char* bytes;  // NULL: no picture
  };
  // A ".." part is refused even where the path would end inside the depot, as in sub/../shot.png.
  // Extensions match in any case, and backslashes work as separators.
  const Case kCases[] = {
      {"shot.png", "PNGDATA"},
      {"sub/a.JPG", "JPEGDATA"},
      {"sub\\a.JPG", "JPEGDATA"},
      {"e.png", ""},
      {"POIConfig.json", nullptr},
      {"missing.png", nullptr},
      {"../x.png", nullptr},
      {"sub/../shot.png", nullptr},
      {"/etc/x.png", nullptr},
      {"dir.png", nullptr},
      {"out.png", nullptr},
      {"linked/x.png", nullptr},
      {"", nullptr},
      {".png", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    // A start value that no row expects, so a refusal that forgot to set the length would be
    // noticed.
    int len = 77;
    char* bytes = PrjImageA("Main", c.file, &len);
    if (c.bytes == nullptr) {
      EXPECT_EQ(bytes, nullptr);
      EXPECT_EQ(len, 0);
    } else {
      // The empty e.png passes through here too: it must give a valid pointer with length 0, to
      // differ from a refused file.
      ASSERT_NE(bytes, nullptr);
      // The bytes are picture data and not a C string, so the length alone says where they end.
      EXPECT_EQ(std::string(bytes, static_cast<size_t>(len)), c.bytes);
    }
    nkFreeMem(bytes);
  }
  int len = 77;
  EXPECT_EQ(nktest::TakeAnswer(PrjImageA("Nope", "shot.png", &len)).text,
            R"({"Error":{"ErrorCode":2,"DisplayText":"未发现指定的仓库“Nope”"}})");
  EXPECT_EQ(nktest::TakeAnswer(PrjImageA("Main", nullptr, &len)).text,
            R"({"Error":{"ErrorCode":8,"DisplayText":"参数为NULL"}})");
  EXPECT_EQ(len, 77);  // error answers leave the length alone
  EXPECT_EQ(nktest::TakeAnswer(PrjImageA("Main", "shot.png", nullptr)).text,
            R"({"Error":{"ErrorCode":8,"DisplayText":"参数为NULL"}})");
}

// The "draco" flag decides the layer's file name: true turns t/a.json into t/a_verr.json, false
// turns c_ver1r.json back into c.json. A layer without "config" keeps its uri, and the other
// members of the document pass through unchanged.
TEST(ProjectLayers, FilesAndAddresses) {
  const fs::path depot = nkwstest::MakeDepot("Main");
  WriteText(
      depot / "p.json",
      R"({"name":"P","layers":[{"uri":"t/a.json","config":{"draco":true}},{"uri":"B.JSON"}],"x":1})");
  // There is no q.json in the depot, so the project's layers come from this file in its own
  // folder. If that is missing too, the message names this file, as the row "none" shows.
  WriteText(depot / "q" / "NorkaProjLayers.json",
            R"({"layers":[{"uri":"c_ver1r.json","config":{"draco":false}}]})");
  WriteText(depot / "bad.json", "{");
  struct Case {
    const char *depot, *prj;
    const char* expect;
  };
  const Case kCases[] = {
      {"Main", "p",
       R"({"name":"P","layers":[{"uri":"t/a_verr.json","config":{"draco":true}},{"uri":"B.JSON"}],"x":1})"},
      {"Main", "q", R"({"layers":[{"uri":"c.json","config":{"draco":false}}]})"},
      {"Main", "none",
       R"({"Error":{"ErrorCode":2,"DisplayText":"文件不存在：NorkaProjLayers.json"}})"},
      {"Main", "../p", R"({"Error":{"ErrorCode":2,"DisplayText":"文件不存在：../p.json"}})"},
      {"Main", nullptr, R"({"Error":{"ErrorCode":8,"DisplayText":"参数为NULL"}})"},
      {"Nope", "p", R"({"Error":{"ErrorCode":2,"DisplayText":"未发现指定的仓库“Nope”"}})"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expect);
    EXPECT_EQ(nktest::TakeAnswer(PrjLayerA(c.depot, c.prj)).text, c.expect);
  }
  EXPECT_EQ(nkwstest::CodeOf(PrjLayerA("Main", "bad")), 5);
}

}  // namespace
}  // namespace nkworkspace
