// Projection files and defaults: the answers of add, delete, list, read and defaults, folder
// trimming, names and sub-folders that would leave their folder, and the projection a project
// uses over {def.dat in the project, in the shared folder, none} x {0, 1, 2 model databases},
// with the database's parameters checked by PROJ's projinfo.
#include <gtest/gtest.h>

#include <cstring>

#include "ContentTestKit.h"
#include "WorkspaceTestKit.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkfcu/NkHostApi.h"
#include "nkworkspace/Projections.h"

namespace nkworkspace {
namespace {
namespace fs = std::filesystem;
using nkwstest::Jq;
using nkwstest::TakeText;
using nkwstest::WriteText;

// An array and not a pointer, so that sizeof gives the size of the text with its closing zero, 26
// bytes.
constexpr char kOk[] = R"({"Error":{"ErrorCode":0}})";

// Defaults store only a projection's name; the file with its parameters is looked up in this
// folder of the install.
fs::path SystemFolder() {
  return nktest::TestInstall::Init().Root() / "csprjs";
}

// Callers may read a fixed block of 32 bytes, so both the size and the padding of the success
// answer are checked: 25 characters followed by 7 zero bytes.
TEST(Projections, FixedSuccessAnswerIs32Bytes) {
  const fs::path folder = nktest::Folder("prj");
  char* answer = CsPrjAdd(folder.c_str(), R"({"name":"a"})", false);
  ASSERT_NE(answer, nullptr);
  // Zero-filled first, because the copy below covers only 26 of the 32 bytes.
  char expect[32] = {};
  std::memcpy(expect, kOk, sizeof kOk);
  EXPECT_EQ(std::memcmp(answer, expect, 32), 0);
  // The buffer is released by hand here because the bytes behind the text are needed, and a text
  // copy would lose them.
  nkFreeMem(answer);
}

TEST(Projections, AddGetListDeleteWithTrimmedFolders) {
  const fs::path folder = nktest::Folder("prj");
  const std::string f = folder.string();
  // The last argument of CsPrjAdd decides whether "userId" is kept: with true it is dropped from
  // the stored file, with false, as for cgcs below, it stays.
  EXPECT_EQ(TakeText(CsPrjAdd(f.c_str(), R"({"name":"Beijing54","userId":"u1","x":1})", true)),
            kOk);
  EXPECT_EQ(nkwstest::ReadText(folder / "Beijing54.prj"), R"({"name":"Beijing54","x":1})");
  EXPECT_EQ(TakeText(CsPrjAdd((f + "/").c_str(), R"({"name":"cgcs","userId":"u2"})", false)), kOk);
  EXPECT_EQ(nkwstest::ReadText(folder / "cgcs.prj"), R"({"name":"cgcs","userId":"u2"})");
  // The list of names goes by file name alone and still shows "broken", while CsPrjGetAll has to
  // parse the files and skips it.
  WriteText(folder / "broken.prj", "{not json");
  // The name inside the file disagrees with the file name on purpose; "renamed" must win over
  // "other" in the answer.
  WriteText(folder / "renamed.prj", R"({"name":"other","a":2})");
  WriteText(folder / "notes.txt", "x");
  // Trailing slashes, backslashes and blanks, in any mix, must lead to the same folder and the
  // same answers.
  for (const std::string& spelled : {f, f + "/", f + "\\", f + "  ", f + "/ \\"}) {
    SCOPED_TRACE(spelled);
    EXPECT_EQ(TakeText(CsPrjList(spelled.c_str())),
              R"({"Error":{"ErrorCode":0},"items":["Beijing54","broken","cgcs","renamed"]})");
    EXPECT_EQ(TakeText(CsPrjGet(spelled.c_str(), R"({"name":"cgcs"})")),
              R"({"name":"cgcs","userId":"u2"})");
    // Unreadable files are skipped; "name" comes from the file name, as the last member.
    EXPECT_EQ(TakeText(CsPrjGetAll(spelled.c_str())),
              R"({"items":[{"x":1,"name":"Beijing54"},{"userId":"u2","name":"cgcs"},)"
              R"({"a":2,"name":"renamed"}]})");
  }
  EXPECT_EQ(TakeText(CsPrjDelete((f + "\\").c_str(), R"({"name":"cgcs"})")), kOk);
  EXPECT_FALSE(fs::exists(folder / "cgcs.prj"));
  // Deleting a second time is an error, unlike clearing a default with CsPrjSetDef, which succeeds
  // even if nothing is left to remove.
  EXPECT_EQ(TakeText(CsPrjDelete(f.c_str(), R"({"name":"cgcs"})")),
            R"({"Error":{"ErrorCode":403,"DisplayText":"删除失败"}})");
  const fs::path empty = nktest::Folder("empty");
  // An empty folder is a success with an empty list. CsPrjGetAll sends no "Error" member with its
  // items, neither here nor above.
  EXPECT_EQ(TakeText(CsPrjList(empty.c_str())), R"({"Error":{"ErrorCode":0},"items":[]})");
  EXPECT_EQ(TakeText(CsPrjGetAll(empty.c_str())), R"({"items":[]})");
}

TEST(Projections, BadArguments) {
  const fs::path folder = nktest::Folder("prj");
  // Lies exactly where the name "../outside" would lead from the folder, so the refusal cannot be
  // explained by a missing file.
  const fs::path outside = folder.parent_path() / "outside.prj";
  WriteText(outside, R"({"name":"outside"})");
  const std::string f = folder.string();
  struct Case {
    const char* what;
    // The rows call functions with different parameters, so each is wrapped in a lambda. Those
    // that capture f by reference must run while this test's f exists.
    std::function<char*()> call;
    const char* answer;  // whole answer, or only the code
  };
  // A folder of only blanks and slashes is trimmed to nothing and gets its own message. Names with
  // a separator, a drive prefix or dots are refused with code 6, while a "name" that is no string
  // counts as absent and gives code 5.
  const Case kCases[] = {
      {"NULL folder", [] { return CsPrjAdd(nullptr, "{}", false); },
       R"({"Error":{"ErrorCode":6,"DisplayText":"无效参数"}})"},
      {"NULL request", [&] { return CsPrjGet(f.c_str(), nullptr); },
       R"({"Error":{"ErrorCode":6,"DisplayText":"无效参数"}})"},
      {"empty folder", [] { return CsPrjList(" //"); },
       R"({"Error":{"ErrorCode":6,"DisplayText":"无效的坐标系参数路径"}})"},
      {"not json", [&] { return CsPrjAdd(f.c_str(), "{", false); },
       R"({"Error":{"ErrorCode":5,"DisplayText":"参数不是有效的json格式"}})"},
      {"no name", [&] { return CsPrjGet(f.c_str(), R"({"name":3})"); },
       R"({"Error":{"ErrorCode":5,"DisplayText":"参数中未发现name属性"}})"},
      {"climbing name", [&] { return CsPrjGet(f.c_str(), R"({"name":"../outside"})"); }, "6"},
      {"dots", [&] { return CsPrjAdd(f.c_str(), R"({"name":".."})", false); }, "6"},
      {"separator", [&] { return CsPrjAdd(f.c_str(), R"({"name":"a\\b"})", false); }, "6"},
      {"drive", [&] { return CsPrjDelete(f.c_str(), R"({"name":"c:x"})"); }, "6"},
      {"empty name", [&] { return CsPrjAdd(f.c_str(), R"({"name":""})", false); }, "6"},
      {"SetDef not json", [&] { return CsPrjSetDef(f.c_str(), nullptr); },
       R"({"Error":{"ErrorCode":5,"DisplayText":"参数不是有效的json格式"}})"},
      {"GetDef sub-folder up", [&] { return CsPrjGetDef(f.c_str(), "../..", true); }, "6"},
      {"GetDef sub-folder abs", [&] { return CsPrjGetDef(f.c_str(), "/etc", false); }, "6"},
      {"GetCurPrjUse NULL",
       [&] { return CsPrjGetCurPrjUse(f.c_str(), f.c_str(), "", "Main", nullptr); },
       R"({"Error":{"ErrorCode":6,"DisplayText":"无效参数"}})"},
      {"GetCurPrjUse sub-folder",
       [&] { return CsPrjGetCurPrjUse(f.c_str(), f.c_str(), "a/../../b", "Main", "p"); }, "6"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string answer = TakeText(c.call());
    // A short expectation such as "6" is compared with the error code only; a whole answer is far
    // longer than three characters.
    if (std::strlen(c.answer) <= 3)
      EXPECT_EQ(Jq(".Error.ErrorCode", answer), c.answer) << answer;
    else
      EXPECT_EQ(answer, c.answer);
  }
  EXPECT_TRUE(fs::exists(outside));
  // An iterator over an empty folder equals the default-constructed end iterator, so this holds
  // only if none of the refused adds left a file behind.
  EXPECT_EQ(fs::directory_iterator(folder), fs::directory_iterator());  // nothing written
}

TEST(Projections, Defaults) {
  fs::create_directories(SystemFolder() / "china");
  // Both files are called cgcs.prj and differ in "wkid", so the number in an answer tells which
  // folder it was read from: 4490 for the system folder, 4549 for china.
  WriteText(SystemFolder() / "cgcs.prj", R"({"name":"cgcs","wkid":4490})");
  WriteText(SystemFolder() / "china" / "cgcs.prj", R"({"name":"cgcs","wkid":4549})");
  const fs::path folder = nktest::Folder("defaults");
  const std::string f = folder.string();
  // The request is stored as it came, extra members included, but the lookup later uses only its
  // "name".
  EXPECT_EQ(TakeText(CsPrjSetDef(f.c_str(), R"({"name":"cgcs","by":"me"})")), kOk);
  EXPECT_EQ(nkwstest::ReadText(folder / "def.dat"), R"({"name":"cgcs","by":"me"})");
  EXPECT_EQ(TakeText(CsPrjGetDef(f.c_str(), "", false)),
            R"({"params":{"name":"cgcs","wkid":4490},"Error":{"ErrorCode":0}})");
  // With true, def.dat is read from the folder itself and only the named projection from the
  // sub-folder. This is why the answer has 4549.
  EXPECT_EQ(TakeText(CsPrjGetDef(f.c_str(), "china", true)),
            R"({"params":{"name":"cgcs","wkid":4549},"Error":{"ErrorCode":0}})");
  // Without useFolderDef the default is read from the sub-folder, which has none.
  EXPECT_EQ(Jq(".Error.ErrorCode", TakeText(CsPrjGetDef(f.c_str(), "china", false))), "2");
  // An empty name clears the default by deleting def.dat.
  EXPECT_EQ(TakeText(CsPrjSetDef(f.c_str(), R"({"name":""})")), kOk);
  EXPECT_FALSE(fs::exists(folder / "def.dat"));
  EXPECT_EQ(TakeText(CsPrjSetDef(f.c_str(), R"({"name":""})")), kOk);  // already gone
  // With def.dat gone, Proj.prj serves as the default, and its name again leads to the system
  // folder's file with 4490.
  WriteText(folder / "Proj.prj", R"({"name":"cgcs"})");
  EXPECT_EQ(Jq(".params.wkid", TakeText(CsPrjGetDef(f.c_str(), "", false))), "4490");
  // A request without a name is accepted and stored, and the fault appears only on reading.
  // Proj.prj still exists at this point, so an existing def.dat takes precedence even when it is
  // unusable.
  EXPECT_EQ(TakeText(CsPrjSetDef(f.c_str(), R"({"other":1})")), kOk);
  EXPECT_EQ(TakeText(CsPrjGetDef(f.c_str(), "", false)),
            R"({"Error":{"ErrorCode":5,"DisplayText":"参数中未发现name属性"}})");
  // A default cannot name a file outside the system folder.
  EXPECT_EQ(TakeText(CsPrjSetDef(f.c_str(), R"({"name":"../csprjs/cgcs"})")), kOk);
  // The name is checked when the default is read, not when it is set, and a path is refused even
  // though this one would lead back to an existing file.
  EXPECT_EQ(Jq(".Error.ErrorCode", TakeText(CsPrjGetDef(f.c_str(), "", false))), "6");
}

// Writes a database with one coordinate system. Only the name and the central meridian vary; the
// latter comes back as "CL", while 500000, 0 and 1 come back as "FE", "FN" and "ScaleFactor".
void ModelDb(const fs::path& file, const std::string& name, double cm) {
  nktest::ModelDbBuilder(file).CoordSys(1, name, 6378137, 298.257222101, cm, 500000, 0, 1).Write();
}

// The projection a project uses, over where its default lies and how many databases it has.
TEST(Projections, CurrentProjectionMatrix) {
  WriteText(SystemFolder() / "cgcs.prj", R"({"name":"cgcs","wkid":4490})");
  const fs::path depot = nkwstest::MakeDepot("Main");
  const std::string dbA =
      R"({"name":"A","CS":[6378137,298.257222101],"CL":117,"FE":500000,"FN":0,"ZAdded":0,"ScaleFactor":1})";
  const std::string dbB =
      R"({"name":"B","CS":[6378137,298.257222101],"CL":120,"FE":500000,"FN":0,"ZAdded":0,"ScaleFactor":1})";
  // Left open after "type" on purpose: the loop adds "prj" or "sys", depending on where the
  // default was found, and closes the object.
  const std::string params = R"({"name":"cgcs","wkid":4490,"type":")";
  // Gives each of the nine combinations its own project, P0 to P8, so no default or database
  // carries over from one to the next.
  int n = 0;
  for (const char* where : {"project", "shared", "none"}) {
    for (int databases = 0; databases <= 2; ++databases) {
      SCOPED_TRACE(std::string(where) + " " + std::to_string(databases));
      const std::string project = "P" + std::to_string(n++);
      const fs::path projectFolder = depot / project;
      const fs::path prjFolder = projectFolder / "csprjs";
      const fs::path shared = nktest::Folder("shared" + project);
      fs::create_directories(prjFolder);
      // The meridians 117 and 120 differ so that the answer shows which database was used. With
      // two, B.nkd must win, which a case-sensitive order would not give, since "B" sorts before
      // "a".
      if (databases >= 1) ModelDb(projectFolder / "a.nkd", "A", 117);
      if (databases >= 2) ModelDb(projectFolder / "B.nkd", "B", 120);  // last by name, any case
      // The strings are compared through std::string because == on two char pointers would compare
      // addresses.
      if (std::string(where) == "project") WriteText(prjFolder / "def.dat", R"({"name":"cgcs"})");
      if (std::string(where) == "shared") WriteText(shared / "def.dat", R"({"name":"cgcs"})");
      // The projection folder is passed with a closing backslash, so the call must trim it before
      // it can find the project folder above.
      const std::string answer = TakeText(CsPrjGetCurPrjUse(
          shared.c_str(), (prjFolder.string() + "\\").c_str(), "", "Main", project.c_str()));
      const std::string db = databases == 0 ? "" : databases == 1 ? dbA : dbB;
      std::string expect;
      // A default that is found supplies "params", and the database, if there is one, is only
      // added as "readFromDB". Without a default the database itself becomes "params".
      if (std::string(where) != "none") {
        expect = R"({"Error":{"ErrorCode":0},"params":)" + params +
                 (std::string(where) == "project" ? "prj" : "sys") + "\"}";
        expect += db.empty() ? "}" : R"(,"readFromDB":)" + db + "}";
      } else if (databases == 0) {
        // With neither a default nor a database the answer is an error that names the project
        // folder.
        expect = R"({"Error":{"ErrorCode":5,"DisplayText":"查找据源出错！)" +
                 projectFolder.string() + "\"}}";
      } else {
        // Cuts the closing brace off the database's object so that "type":"db" can be added as its
        // last member.
        expect = R"({"params":)" + db.substr(0, db.size() - 1) +
                 R"(,"type":"db"},"Error":{"ErrorCode":0}})";
      }
      EXPECT_EQ(answer, expect);
    }
  }
}

// Depot and project reach only databases of a registered depot.
TEST(Projections, CurrentProjectionTraversal) {
  const fs::path depot = nkwstest::MakeDepot("Main");
  fs::create_directories(depot / "P" / "csprjs");
  ModelDb(depot / "P" / "a.nkd", "A", 117);
  const fs::path shared = nktest::Folder("shared");
  const std::string prj = (depot / "P" / "csprjs").string();
  // Joined as plain paths, such pairs could climb out of a depot or back into one. Each must fail
  // with code 13, although the projection folder passed along belongs to a real project.
  const std::pair<const char*, const char*> kCases[] = {
      {"Main/..", "Main/P"}, {"..", "P"}, {"Main", "../Main/P"}, {"Main", "P/../../x"}, {"/", "P"}};
  for (const auto& [d, p] : kCases) {
    SCOPED_TRACE(std::string(d) + " " + p);
    const std::string answer = TakeText(CsPrjGetCurPrjUse(shared.c_str(), prj.c_str(), "", d, p));
    EXPECT_EQ(Jq(".Error.ErrorCode", answer), "13") << answer;
    // jq prints null for a member that does not exist, so this checks that no parameters come with
    // the error.
    EXPECT_EQ(Jq(".params", answer), "null") << answer;
  }
  // The counterpart to the refused pairs: the same folders with proper names do reach database A,
  // and the depot's name matches in any case.
  EXPECT_EQ(
      Jq(".params.name", TakeText(CsPrjGetCurPrjUse(shared.c_str(), prj.c_str(), "", "main", "P"))),
      R"("A")");
  // Only a final "csprjs" part is taken off the projection folder.
  fs::create_directories(depot / "csprjs_q" / "csprjs");
  // The project's own name contains "csprjs", so cutting at the first match, or replacing every
  // match, would look for the database in the wrong folder.
  ModelDb(depot / "csprjs_q" / "q.nkd", "Q", 120);
  const std::string q = (depot / "csprjs_q" / "csprjs").string() + "/";
  EXPECT_EQ(Jq(".params.name",
               TakeText(CsPrjGetCurPrjUse(shared.c_str(), q.c_str(), "", "Main", "csprjs_q"))),
            R"("Q")");
}

// The parameters read from the database describe, to PROJ, the coordinate system stored there.
TEST(Projections, DatabaseParametersAgainstProjinfo) {
  const fs::path depot = nkwstest::MakeDepot("Main");
  fs::create_directories(depot / "P" / "csprjs");
  // Each value is distinct and the offset and scale are not the usual 0 and 1, so swapped or
  // defaulted parameters cannot go unnoticed.
  nktest::ModelDbBuilder(depot / "P" / "m.nkd")
      .CoordSys(1, "Xian80_114", 6378140, 298.257, 114, 38500000, -10, 0.9996)
      .Write();
  const fs::path shared = nktest::Folder("shared");
  const std::string answer = TakeText(
      CsPrjGetCurPrjUse(shared.c_str(), (depot / "P" / "csprjs").c_str(), "", "Main", "P"));
  // jq fills the answer's values into a PROJ string, for example +lon_0=114 and +k=0.9996. The
  // latitude of origin is fixed at 0 because the answer has no member for it.
  const std::string proj = Jq(
      R"jq(.params | "+proj=tmerc +lat_0=0 +lon_0=\(.CL) +k=\(.ScaleFactor) +x_0=\(.FE) +y_0=\(.FN) +a=\(.CS[0]) +rf=\(.CS[1]) +units=m +no_defs +type=crs")jq",
      answer);
  // Stops the test here, since the text goes into a shell command next.
  ASSERT_NE(proj, "jq failed") << answer;
  // Jq returns a JSON string, so substr takes off its first and last quote before the text is put
  // in shell quotes. tr then removes all blanks and line breaks, which is why the names checked
  // below are written as one word, and grep keeps only the ellipsoid and the parameters.
  const std::string wkt =
      nkwstest::Run("projinfo -q -o WKT2:2019 '" + proj.substr(1, proj.size() - 2) + "'" +
                    " | tr -d ' \\n' | grep -o "
                    "'ELLIPSOID\\[[^]]*\\|PARAMETER\\[[^]]*'");
  EXPECT_NE(wkt.find(R"(,6378140,298.257,LENGTHUNIT)"), std::string::npos) << wkt;
  // Each parameter is searched for on its own, so their order does not matter. The comma after the
  // number makes the match exact: 114, cannot match 114.5.
  for (const char* parameter :
       {R"(PARAMETER["Longitudeofnaturalorigin",114,)",
        R"(PARAMETER["Scalefactoratnaturalorigin",0.9996,)",
        R"(PARAMETER["Falseeasting",38500000,)", R"(PARAMETER["Falsenorthing",-10,)"})
    EXPECT_NE(wkt.find(parameter), std::string::npos) << parameter << "\n" << wkt;
}

}  // namespace
}  // namespace nkworkspace
