// The information answers about a model database: sets of tilesets, materials by technique in
// the order clients expect, one material, one technique and its shaders, the data-class rows,
// and the errors of each (bad arguments first, then the opening, then the lookups).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModelDbTestSupport.h"
#include "modeldb_info/TechniqueOrder.h"
#include "nkcore/testkit/DefaultTechniques.h"
#include "nktiles/ModelDbInfo.h"

namespace nktiles {
namespace {
using mdbtest::Folder;
using nktest::Answer;
using nktest::TakeAnswer;

// Techniques whose order in a material list is known from an independent computation of the
// bucket (FNV-1 over every k-th UTF-16 unit, modulo 17): nk_textured 0, nk_colored 1, 材质技术 1,
// t2 5, abcdefghij 10 (k = 2), a 15.
struct InfoDb {
  // The data source name under which MakeInfoDb registers the file; the tests pass it to each
  // answer function.
  std::string name = "info";
  std::filesystem::path file;
};

// Builds and registers the database that most tests here share. The expected texts depend on its
// ids: set 3 with eight materials, set 4 with one, classes 5 and 8. Changing a row or the order of
// the rows changes the answers compared below.
InfoDb MakeInfoDb() {
  InfoDb db;
  db.file = Folder("db") / "info.nkd";
  const auto colored = nktest::ColoredMaterial(1, 0, 0);
  nktest::ModelDbBuilder b(db.file);
  b.CoordSys(1, "WGS84", 6378137, 298.257223563, 120, 5000000, 0, 1).DefaultTechniques();
  // Only the GLSL vertex text is filled in. The empty strings, among them the program definition
  // and the fragment shader, are expected back as null.
  b.Technique({"vs_only", "{\"passes\":{}}", "", "", "void main(){}", "", "", ""});
  b.Texture({"brick", "brick.png", {1, 2, 3, 4}});
  // Set 3 gives no table prefix and its tables are expected as S3_..., while set 4 asks for E4_.
  // This way both the default and an explicit prefix are covered.
  b.Set(3, "CITY", "城市").Set(4, "EMPTY", "空", 1, "E4_");
  // Row order t2, nk_colored, a, 材质技术, nk_textured, abcdefghij, then two more of nk_colored.
  const char* techs[] = {"t2",          "nk_colored", "a",          "材质技术",
                         "nk_textured", "abcdefghij", "nk_colored", "nk_colored"};
  // The material name carries the row index, so a group's list shows which rows it took:
  // nk_colored at indexes 1, 6 and 7 becomes m1, m6 and m7. All eight share one definition, since
  // the grouping test looks at the technique name alone.
  for (int i = 0; i < 8; ++i) {
    b.Material(3, {"m" + std::to_string(i), techs[i], colored.def, colored.def2, {}});
  }
  const auto textured = nktest::TexturedMaterial("brick");
  b.Material(4, {"roof", "nk_textured", textured.def, textured.def2, {"brick"}});
  b.Class(5, "BUILDING", "建筑", 3);
  // A class without a type name and without a set, for the NULL values in the data-class answer.
  b.Class(8, "<GROUP>", std::string(), std::nullopt);
  b.Write();
  nktest::RegistryBuilder().DataSource(db.name, db.file).Apply();
  return db;
}

TEST(TechniqueOrder, FnvOfEveryKthUnit) {
  // With no units to mix in, the hash is the FNV starting value itself.
  EXPECT_EQ(TechniqueNameHash(u""), 0x811C9DC5u);  // published FNV-1 vectors
  // This value modulo 17 is 15, the bucket of "a", which is why that technique comes last in the
  // material list.
  EXPECT_EQ(TechniqueNameHash(u"a"), 0x050C5D7Eu);
  // Ten units and more sample every second unit: only a, c, e, g, i count.
  EXPECT_EQ(TechniqueNameHash(u"abcdefghij"), TechniqueNameHash(u"aXcXeXgXiX"));
  // Nine units are still below the limit, so each one counts and replacing b, d, f and h changes
  // the hash.
  EXPECT_NE(TechniqueNameHash(u"abcdefghi"), TechniqueNameHash(u"aXcXeXgXi"));
}

TEST(ModelDbInfo, SetsOfTilesets) {
  InfoDb db = MakeInfoDb();
  Answer a = TakeAnswer(GetSetOfTilesetListJson(db.name.c_str()));
  // Comparing the whole text pins the order of the members and the absence of spaces as well as
  // the values.
  EXPECT_EQ(a.text, R"({"Error":{"ErrorCode":0},"setOfTileset":[)"
                    R"({"sotId":3,"type":"CITY","typeName":"城市","tilesetTable":"S3_TILESET",)"
                    R"("geoBlockTable":"S3_BLOCK","materialTable":"S3_MATERIAL"},)"
                    R"({"sotId":4,"type":"EMPTY","typeName":"空","tilesetTable":"E4_TILESET",)"
                    R"("geoBlockTable":"E4_BLOCK","materialTable":"E4_MATERIAL"}]})");
}

TEST(ModelDbInfo, MaterialsByTechniqueInBucketOrder) {
  InfoDb db = MakeInfoDb();
  Answer a = TakeAnswer(GetMaterialListJson(db.name.c_str(), 3));
  // Groups follow buckets 0, 1, 1, 5, 10, 15 and not the row order. In bucket 1 the technique met
  // later, 材质技术 (row 3), stands before nk_colored (row 1). Inside a group the materials keep their
  // row order, as m1, m6, m7 show.
  EXPECT_EQ(a.text, R"({"Error":{"ErrorCode":0},"materialTable":"S3_MATERIAL","materialCount":8,)"
                    R"("nk_textured":{"count":1,"materials":["m4"]},)"
                    R"("材质技术":{"count":1,"materials":["m3"]},)"
                    R"("nk_colored":{"count":3,"materials":["m1","m6","m7"]},)"
                    R"("t2":{"count":1,"materials":["m0"]},)"
                    R"("abcdefghij":{"count":1,"materials":["m5"]},)"
                    R"("a":{"count":1,"materials":["m2"]}})");
  // One technique only: its count is the material count.
  Answer one = TakeAnswer(GetMaterialListJson(db.name.c_str(), 4));
  EXPECT_EQ(one.json["materialCount"], one.json["nk_textured"]["count"]);
}

TEST(ModelDbInfo, MaterialAndTechniqueDefinitions) {
  InfoDb db = MakeInfoDb();
  const auto textured = nktest::TexturedMaterial("brick");
  Answer m = TakeAnswer(GetMaterialDefJson(db.name.c_str(), 4, "roof"));
  // Member order is part of the answer and is checked apart from the values, which are then
  // compared one by one.
  EXPECT_EQ(nktest::MemberOrder(m.json, ""),
            (std::vector<std::string>{"Error", "sotId", "materialTable", "name", "tech", "def",
                                      "textures"}));
  EXPECT_EQ(m.json["sotId"], 4);
  EXPECT_EQ(m.json["tech"], "nk_textured");
  // The stored definition text must appear as nested JSON, not as a quoted string, so it is
  // compared with the parsed text.
  EXPECT_EQ(m.json["def"], nlohmann::ordered_json::parse(textured.def));
  EXPECT_EQ(m.json["textures"], nlohmann::ordered_json::parse(R"(["brick"])"));
  // Without textures the member is there with no value.
  Answer plain = TakeAnswer(GetMaterialDefJson(db.name.c_str(), 3, "m0"));
  EXPECT_TRUE(plain.json["textures"].is_null());

  const auto& texts = nktest::DefaultTechniqueTexts();
  Answer t = TakeAnswer(GetTechDefJson(db.name.c_str(), "nk_colored"));
  EXPECT_EQ(nktest::MemberOrder(t.json, ""),
            (std::vector<std::string>{"Error", "name", "techDef", "programDef", "glsl_vs",
                                      "glsl_fs", "hlsl_vs", "hlsl_fs"}));
  // Finds the built-in texts of nk_colored by name and compares the answer with them, so the
  // expected shader is not repeated here.
  for (const auto& tech : texts) {
    if (std::string(tech.name) != "nk_colored") continue;
    EXPECT_EQ(t.json["techDef"], nlohmann::ordered_json::parse(tech.techDef));
    EXPECT_EQ(t.json["programDef"], nlohmann::ordered_json::parse(tech.programDef));
    EXPECT_EQ(t.json["glsl_fs"], tech.glslFs);
  }
  EXPECT_TRUE(t.json["hlsl_vs"].is_null());
  // A technique without a fragment shader: the key alone.
  Answer vs = TakeAnswer(GetTechDefJson(db.name.c_str(), "vs_only"));
  EXPECT_TRUE(vs.json["glsl_fs"].is_null());
  EXPECT_TRUE(vs.json["programDef"].is_null());
  EXPECT_EQ(vs.json["glsl_vs"], "void main(){}");
}

TEST(ModelDbInfo, ShaderTexts) {
  InfoDb db = MakeInfoDb();
  std::string fs;
  for (const auto& tech : nktest::DefaultTechniqueTexts())
    if (std::string(tech.name) == "nk_textured") fs = tech.glslFs;
  // A successful call returns the bare shader text, not JSON, so it is not read through TakeAnswer
  // as the error cases below are. The type is in upper case here and in lower case in the table
  // below; both spellings are recognised.
  char* text = GetTechShader(db.name.c_str(), "nk_textured", "GLSL_FS");
  // Must stop the test on null, because the next line builds a string from the pointer.
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), fs);  // the shader itself, freed like every answer
  nkFreeMem(text);

  struct Case {
    const char* tech;
    const char* type;
    int code;
    std::string display;
  };
  // An unknown shader type gives code 6, while a known type with no stored text gives 2. A missing
  // technique also gives 2, so only the display text tells those two apart. The text repeats the
  // type as the caller spelled it, for example HLSL_VS.
  const Case cases[] = {
      {"nk_textured", "glsl_gs", 6, "无效的ShaderType:glsl_gs"},
      {"vs_only", "glsl_fs", 2, "未定义shader，ShaderType:glsl_fs"},
      {"nk_textured", "HLSL_VS", 2, "未定义shader，ShaderType:HLSL_VS"},
      {"missing", "glsl_vs", 2, "得到指定的Tech失败!未发现技术 missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tech) + " " + c.type);
    Answer a = TakeAnswer(GetTechShader(db.name.c_str(), c.tech, c.type));
    EXPECT_EQ(nktest::ErrorCodeOf(a), c.code);
    EXPECT_EQ(nktest::DisplayTextOf(a), c.display);
  }
}

TEST(ModelDbInfo, DataClassRows) {
  InfoDb db = MakeInfoDb();
  Answer a = TakeAnswer(GetDataClassJson(db.name.c_str()));
  // Stops the test on a wrong count, before items 0 and 1 are indexed.
  ASSERT_EQ(a.json["items"].size(), 2u);
  const auto& first = a.json["items"][0];
  EXPECT_EQ(first["OBJID"], 5);
  EXPECT_EQ(first["TYPE"], "BUILDING");
  EXPECT_EQ(first["TYPENAME"], "建筑");
  EXPECT_EQ(first["SOTID"], 3);
  EXPECT_TRUE(first["OWNER"].is_null());  // NULL values: the key alone
  EXPECT_TRUE(a.json["items"][1]["TYPENAME"].is_null());
  // The members are named after the columns, and OBJID must lead.
  EXPECT_EQ(nktest::MemberOrder(a.json, "items/0").front(), "OBJID");

  // No data class at all: success without "items".
  auto empty = Folder("empty") / "e.nkd";
  // A database with a coordinate system but no sets, materials or classes.
  nktest::ModelDbBuilder(empty)
      .CoordSys(1, "WGS84", 6378137, 298.257223563, 120, 5e6, 0, 1)
      .Write();
  nktest::RegistryBuilder().DataSource("empty", empty).Apply();
  EXPECT_EQ(TakeAnswer(GetDataClassJson("empty")).text, R"({"Error":{"ErrorCode":0}})");
  // The same empty database is an error for the list of sets, code 16, although it was a success
  // for the data classes.
  Answer noSets = TakeAnswer(GetSetOfTilesetListJson("empty"));
  EXPECT_EQ(nktest::ErrorCodeOf(noSets), 16);
  EXPECT_EQ(nktest::DisplayTextOf(noSets), "dataset为空");
}

// Argument errors come before the data source is touched, in each answer's own order.
TEST(ModelDbInfo, ArgumentAndLookupErrors) {
  // Must come before the table below: the calls in its rows run while the table is being
  // initialised and already need the registered data source.
  InfoDb db = MakeInfoDb();
  const char* ds = db.name.c_str();
  struct Case {
    const char* what;
    char* answer;
    int code;
    std::string display;
  };
  // Rows with several bad arguments show which check comes first. GetTechShader("", "x", "") has
  // neither a data source nor a type, yet reports the type with code 4; only once the type is
  // given does the empty data source appear, with code 6. The last four rows have valid arguments
  // and fail at the lookup with code 2.
  const Case cases[] = {
      {"set list NULL", GetSetOfTilesetListJson(nullptr), 6, "数据源参数为空!"},
      {"materials empty ds", GetMaterialListJson("", 3), 6, "数据源参数为空!"},
      {"material name first", GetMaterialDefJson("", 3, ""), 4, "材质名不能为空"},
      {"material NULL name", GetMaterialDefJson(ds, 3, nullptr), 4, "材质名不能为空"},
      {"tech name first", GetTechDefJson(nullptr, ""), 4, "Tech名不能为空"},
      {"shader tech first", GetTechShader("", "", ""), 4, "Tech名不能为空"},
      {"shader type second", GetTechShader("", "x", ""), 4, "shaderType名不能为空"},
      {"shader ds third", GetTechShader("", "x", "glsl_vs"), 6, "数据源参数为空!"},
      {"data classes NULL", GetDataClassJson(nullptr), 6, "数据源参数为空!"},
      {"unknown source", GetSetOfTilesetListJson("nowhere"), 2, "未发现数据源 nowhere"},
      {"unknown set", GetMaterialListJson(ds, 99), 2,
       "OpenSetOfTilesetById失败!未发现记录 99（NK_SETOFTILESET）"},
      {"unknown material", GetMaterialDefJson(ds, 3, "nope"), 2, "打开该材质失败!未发现材质 nope"},
      {"unknown technique", GetTechDefJson(ds, "nope"), 2, "得到指定的Tech失败!未发现技术 nope"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each pointer in the table is handed over exactly once, here.
    Answer a = TakeAnswer(c.answer);
    EXPECT_EQ(nktest::ErrorCodeOf(a), c.code);
    EXPECT_EQ(nktest::DisplayTextOf(a), c.display);
  }
}

// A set without a material table, and a read-only data source for every answer.
TEST(ModelDbInfo, NoMaterialTableAndReadOnlySource) {
  auto file = Folder("db") / "nomat.nkd";
  nktest::ModelDbBuilder b(file);
  b.CoordSys(1, "WGS84", 6378137, 298.257223563, 120, 5e6, 0, 1).Set(2, "X", "x");
  // Set 2 exists, so opening it succeeds; the blank table name is what makes the two material
  // answers fail.
  b.Sql("UPDATE NK_SETOFTILESET SET MATERIALTABLE = '' WHERE OBJID = 2");
  b.Write();
  auto store = Folder("store") / "earth.nkt";
  // A tile store stands in for the read-only data source, beside a model database registered in
  // the same step.
  nktest::TileStoreBuilder(store).Meta("earth", {0, 1, 0, 1, 0, 0}).Write();
  nktest::RegistryBuilder().DataSource("nomat", file).DataSource("earth", store).Apply();

  Answer none = TakeAnswer(GetMaterialListJson("nomat", 2));
  EXPECT_EQ(nktest::ErrorCodeOf(none), 8);
  EXPECT_EQ(nktest::DisplayTextOf(none), "未发现材质表定义");
  // The same blank table name gives code 14 here, where the list above gives 8.
  Answer noTable = TakeAnswer(GetMaterialDefJson("nomat", 2, "x"));
  EXPECT_EQ(nktest::ErrorCodeOf(noTable), 14);

  char* readOnly[] = {GetSetOfTilesetListJson("earth"),       GetMaterialListJson("earth", 1),
                      GetMaterialDefJson("earth", 1, "m"),    GetTechDefJson("earth", "t"),
                      GetTechShader("earth", "t", "glsl_vs"), GetDataClassJson("earth")};
  // The whole text must be identical for all six answers. The refusal comes before any lookup, so
  // none of them reports an unknown set, material or technique instead.
  for (char* text : readOnly) {
    Answer a = TakeAnswer(text);
    EXPECT_EQ(a.text, R"({"Error":{"ErrorCode":12,"DisplayText":"只读数据源不支持该操作"}})");
  }
}
}  // namespace
}  // namespace nktiles
