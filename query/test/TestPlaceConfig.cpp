// "POIConfig.json" as the search reads it: one file per reader error, the mask rule, the default
// height, and the answers the search gives when nothing usable was read.
#include <gtest/gtest.h>

#include "PlacesTestKit.h"
#include "nkfcu/testkit/Answers.h"
#include "nkquery/Places.h"
#include "places/PoiQueryConfig.h"

namespace {

// The initializer registers the environment during static initialization, which is before any test
// runs, and googletest takes ownership of the object, so nothing here deletes it. The variable
// exists only so that the call can stand at namespace scope.
const auto* const kInstall =
    ::testing::AddGlobalTestEnvironment(new placetest::InstallEnvironment(true));

// Must stay above kArc: namespace-scope strings in one file are initialized in the order of their
// definitions, and kArc copies this text while it is being built.
const std::string kProcs = placetest::DefaultProcs();
const std::string kArc =
    R"({"type":"ArcGISServer","connection":"http://127.0.0.1:1/x","namefield":"NAME","procs":)" +
    kProcs + "}";
const std::string kJson = R"({"type":"LocalJson","connection":"p.json"})";
// Both arguments are pasted in as raw JSON, so callers pass whole objects and not quoted strings.
// The defaults keep the other keys valid, which leaves the part under test as the only thing the
// reader can object to.
std::string Db(const std::string& fieldinfo, const std::string& procs = kProcs) {
  return R"({"type":"Database","connection":"DSN=x","tablename":"places","fieldinfo":)" +
         fieldinfo + R"(,"procs":)" + procs + "}";
}
// A complete "fieldinfo", needed by the cases that must get past the field checks and reach the
// "procs" checks.
const std::string kFields = R"({"namefield":"NAME","jwd_or_xy":"jwd","valuefield":["LON","LAT"]})";

// One configuration text with what Load and GetErrorText must give for it. Type -1 asks for the
// text about the configuration as a whole; 0, 1 and 2 ask for ArcGISServer, Database and
// LocalJson.
struct ConfigCase {
  const char* what;
  std::string file;
  // The expected result of Load, with bit 1 << type set for a usable source: 1 for ArcGISServer, 2
  // for Database, 4 for LocalJson, so all three give 7. A 0 also makes the test run a search.
  uint32_t mask;
  int type;  // whose error text is checked
  std::string text;
};

TEST(PlaceConfig, ReaderErrors) {
  // Within a source type the cases follow the reader's checks: each one supplies the keys tested
  // earlier, so the next key is the first to fail. "arc procs missing", for example, has a
  // connection and a namefield. A new check in the reader therefore needs its key added to the
  // later cases too.
  const ConfigCase cases[] = {
      {"poi missing", "{}", 0, -1, "poi查询配置数据错误"},
      {"poi an object", R"({"poi":{}})", 0, -1, "poi查询配置数据错误"},
      {"poi empty", R"({"poi":[]})", 0, -1, "poi查询配置数据错误"},
      {"unknown types only", R"({"poi":[{"type":"WMS"},{"type":7},{},3]})", 0, -1, ""},
      {"arc connection", R"({"poi":[{"type":"ArcGISServer","connection":5}]})", 0, 0,
       "读取ArcGIS查询配置中数据连接出错"},
      {"arc namefield", R"({"poi":[{"type":"arcgisserver","connection":"c"}]})", 0, 0,
       "读取ArcGIS查询配置中查询字段出错"},
      {"arc procs missing", R"({"poi":[{"type":"ArcGISServer","connection":"c","namefield":"N"}]})",
       0, 0, "读取ArcGIS查询配置中坐标系数据出错"},
      {"arc procs array",
       R"({"poi":[{"type":"ArcGISServer","connection":"c","namefield":"N","procs":[]}]})", 0, 0,
       "读取ArcGIS查询配置中坐标系数据出错"},
      {"arc procs content",
       R"({"poi":[{"type":"ArcGISServer","connection":"c","namefield":"N","procs":{"CS":"Mars"}}]})",
       0, 0, "读取坐标系椭球参数出错"},
      {"db connection", R"({"poi":[{"type":"Database"}]})", 0, 1,
       "读取database查询配置中数据连接出错"},
      {"db tablename", R"({"poi":[{"type":"Database","connection":"c","tablename":1}]})", 0, 1,
       "读取database查询配置中表名称出错"},
      {"db fieldinfo", R"({"poi":[{"type":"Database","connection":"c","tablename":"t"}]})", 0, 1,
       "读取database查询配置中查询字段信息出错"},
      {"db namefield", "{\"poi\":[" + Db(R"({"jwd_or_xy":"jwd","valuefield":["A"]})") + "]}", 0, 1,
       "读取database查询配置中查询字段出错"},
      {"db kind", "{\"poi\":[" + Db(R"({"namefield":"N","valuefield":["A"]})") + "]}", 0, 1,
       "读取database查询配置中数据类型出错"},
      {"db values none",
       "{\"poi\":[" + Db(R"({"namefield":"N","jwd_or_xy":"xy","valuefield":[]})") + "]}", 0, 1,
       "读取database查询配置中数据字段出错"},
      {"db values four",
       "{\"poi\":[" + Db(R"({"namefield":"N","jwd_or_xy":"xy","valuefield":["a","b","c","d"]})") +
           "]}",
       0, 1, "读取database查询配置中数据字段出错"},
      {"db values text",
       "{\"poi\":[" + Db(R"({"namefield":"N","jwd_or_xy":"xy","valuefield":"a"})") + "]}", 0, 1,
       "读取database查询配置中数据字段出错"},
      {"db procs missing",
       R"({"poi":[{"type":"Database","connection":"c","tablename":"t","fieldinfo":)" + kFields +
           "}]}",
       0, 1, "读取database查询配置中坐标系数据出错"},
      {"db procs content",
       "{\"poi\":[" + Db(kFields, R"({"CS":"WGS84","CL":"200","FE":0,"FN":0})") + "]}", 0, 1,
       "坐标系中央子午线数据错误"},
      {"json connection", R"({"poi":[{"type":"LocalJson","connection":[]}]})", 0, 2,
       "读取Loacljson查询配置中数据连接出错"},
      {"all three", "{\"poi\":[" + kArc + "," + Db(kFields) + "," + kJson + "]}", 7, -1, ""},
      {"types ignore case", R"({"poi":[{"type":"LOCALJSON","connection":"p.json"}]})", 4, -1, ""},
      // The bit of a type is the result of its last element.
      {"valid then invalid", "{\"poi\":[" + kArc + R"(,{"type":"ArcGISServer"}]})", 0, 0,
       "读取ArcGIS查询配置中数据连接出错"},
      {"invalid then valid",
       "{\"poi\":[" + std::string(R"({"type":"ArcGISServer"},)") + kArc + "]}", 1, 0,
       "读取ArcGIS查询配置中数据连接出错"},
      {"other kind accepted",
       "{\"poi\":[" + Db(R"({"namefield":"N","jwd_or_xy":"polar","valuefield":["A"]})") + "]}", 2,
       1, ""},
  };
  // All cases share one folder, and each overwrites the same file, so a case must not depend on
  // what an earlier one wrote.
  const std::string folder = placetest::NewFolder();
  const auto file = placetest::QueryFolder(folder) / "POIConfig.json";
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.what);
    placetest::WriteText(file, c.file);
    // A fresh reader for each case, so that no mask or error text carries over from the one
    // before.
    nkquery::CPOIQueryConfig config;
    EXPECT_EQ(config.Load(file.u16string().c_str()), c.mask);
    EXPECT_EQ(config.GetErrorText(c.type).ToUtf8(), c.text);
    // Cases with a usable source stop here, because a search would go on to the placeholder
    // connections such as "DSN=x".
    if (c.mask != 0) continue;
    // Nothing usable: the search answers 8 with the configuration's own text.
    const nktest::Answer a =
        nktest::TakeAnswer(nkquery::QueryPOI(R"({"poi":"湖"})", placetest::kDepot, folder.c_str()));
    EXPECT_EQ(nktest::ErrorCodeOf(a), 8);
    // Only the text of type -1 reaches the user. For "arc connection" GetErrorText(0) is filled
    // in, yet the answer carries code 8 with an empty DisplayText.
    EXPECT_EQ(nktest::DisplayTextOf(a), c.type == -1 ? c.text : "");
  }
}

// Loads a valid ArcGISServer element, a broken one and a valid Database element together, to show
// that the mask and the record list are kept separately: the broken element clears bit 0 but
// removes no record.
TEST(PlaceConfig, RecordsHeightAndTexts) {
  const std::string folder = placetest::NewFolder();
  const auto file = placetest::QueryFolder(folder) / "POIConfig.json";
  placetest::WriteText(
      file, "{\"elevation\":42.5,\"poi\":[" + kArc + R"(,{"type":"ArcGISServer"},)" +
                Db(R"({"namefield":"NM","jwd_or_xy":"XY","valuefield":["A",3,"B"]})") + "]}");
  nkquery::CPOIQueryConfig config;
  // Bit 0 was set by the first element and cleared by the second, which leaves the database's bit
  // 1, value 2.
  EXPECT_EQ(config.Load(file.u16string().c_str()), 2u);
  EXPECT_EQ(config.DefaultHeight(), 42.5);
  ASSERT_EQ(config.Records().size(), 2u);  // the valid map-service record stays
  const auto* db = config.First(nkquery::kPoiDatabase);
  // Must be an ASSERT, since the lines below dereference the pointer.
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->nameField.ToUtf8(), "NM");
  // The file says "XY" in capitals, so the kind is matched without regard to case.
  EXPECT_EQ(db->coordinateKind, nkquery::kProjectedXY);
  // ["A",3,"B"] loses the 3 and becomes "A","B". The ASSERT also guards the access to index 1
  // below.
  ASSERT_EQ(db->valueFields.size(), 2u);  // string elements only, in order
  EXPECT_EQ(db->valueFields[1].ToUtf8(), "B");
  // This value comes from the "procs" of placetest::DefaultProcs(), so a change of the central
  // meridian there has to be repeated here.
  EXPECT_EQ(db->projection.CentralMeridian(), 117.5);
  // Types outside -1 to 2 give an empty text instead of failing.
  EXPECT_EQ(config.GetErrorText(3).ToUtf8(), "");
  EXPECT_EQ(config.GetErrorText(-2).ToUtf8(), "");

  placetest::WriteText(file, "{\"poi\":[" + kJson + "]}");
  // A second object, so that the 42.5 loaded above cannot stand in for the default of 100 expected
  // when "elevation" is absent.
  nkquery::CPOIQueryConfig plain;
  EXPECT_EQ(plain.Load(file.u16string().c_str()), 4u);
  EXPECT_EQ(plain.DefaultHeight(), 100.0);
}

// Covers the two ways to fail before any key is looked at: no file at all, then a file cut off
// inside its array. Both answer 8, and only a fragment of each text is compared, so the rest of
// the wording may change.
TEST(PlaceConfig, UnreadableFileAnswersTheReadersText) {
  const std::string folder = placetest::NewFolder();
  auto a =
      nktest::TakeAnswer(nkquery::QueryPOI(R"({"poi":""})", placetest::kDepot, folder.c_str()));
  EXPECT_EQ(nktest::ErrorCodeOf(a), 8);
  EXPECT_NE(nktest::DisplayTextOf(a).find("POIConfig.json"), std::string::npos);
  placetest::WriteText(placetest::QueryFolder(folder) / "POIConfig.json", "{\"poi\": [");
  a = nktest::TakeAnswer(nkquery::QueryPOI(R"({"poi":""})", placetest::kDepot, folder.c_str()));
  EXPECT_EQ(nktest::ErrorCodeOf(a), 8);
  EXPECT_NE(nktest::DisplayTextOf(a).find("JSON"), std::string::npos) << a.text;
}

// The members are plain pointers so that a row can pass nullptr straight to QueryPOI. Rows that
// use folder.c_str() borrow from the test's local string, which must outlive the loop and stay
// unmodified.
struct ArgumentCase {
  const char* what;
  const char* request;
  const char* depot;
  const char* folder;
  int code;
  const char* text;
};

TEST(PlaceConfig, ArgumentsAndRequest) {
  const std::string folder = placetest::NewFolder();
  // The configuration is valid, so a failing row fails because of its own argument and not because
  // of the file.
  placetest::WriteText(placetest::QueryFolder(folder) / "POIConfig.json",
                       "{\"poi\":[" + kJson + "]}");
  // An empty but well-formed place list, which lets the last row succeed with no places.
  placetest::WriteText(placetest::QueryFolder(folder) / "p.json", R"({"poi":[]})");
  // A configuration outside the depot that a climbing folder would reach.
  std::filesystem::create_directories(placetest::DepotRoot().parent_path() / "query");
  // If ".." were followed, this "{}" would be read and the answer would be the text for a missing
  // "poi". The expected text about a file that does not exist shows that it was not reached.
  placetest::WriteText(placetest::DepotRoot().parent_path() / "query" / "POIConfig.json", "{}");
  // A NULL depot or folder and an unreadable configuration answer 8, while a bad request and an
  // unknown depot answer 5. The last row carries an extra key "x", which is ignored.
  const ArgumentCase cases[] = {
      {"NULL depot", R"({"poi":"a"})", nullptr, folder.c_str(), 8, "参数为NULL"},
      {"NULL folder", R"({"poi":"a"})", placetest::kDepot, nullptr, 8, "参数为NULL"},
      {"NULL request", nullptr, placetest::kDepot, folder.c_str(), 5, "无效的查询json"},
      {"not JSON", "{poi", placetest::kDepot, folder.c_str(), 5, "无效的查询json"},
      {"not an object", "[1]", placetest::kDepot, folder.c_str(), 5, "无效的查询json"},
      {"no poi", "{}", placetest::kDepot, folder.c_str(), 5, "未定义查询字段poi"},
      {"poi a number", R"({"poi":1})", placetest::kDepot, folder.c_str(), 5, "未定义查询字段poi"},
      {"unknown depot", R"({"poi":"a"})", "nosuchdepot", folder.c_str(), 5, "指定仓库路径为空"},
      {"climbing folder", R"({"poi":"a"})", placetest::kDepot, "..", 8,
       "文件不存在：POIConfig.json"},
      {"absolute folder", R"({"poi":"a"})", placetest::kDepot, "/etc", 8,
       "文件不存在：POIConfig.json"},
      {"found nothing", R"({"poi":"a","x":1})", placetest::kDepot, folder.c_str(), 0,
       "地名查询成功"},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(c.what);
    const nktest::Answer a = nktest::TakeAnswer(nkquery::QueryPOI(c.request, c.depot, c.folder));
    EXPECT_EQ(nktest::ErrorCodeOf(a), c.code);
    EXPECT_EQ(nktest::DisplayTextOf(a), c.text);
    if (c.code == 0) {
      // Compared as raw text, so key order and spacing count, and "poi" must be present even when
      // it is empty.
      EXPECT_EQ(a.text, R"({"Error":{"ErrorCode":0,"DisplayText":"地名查询成功"},"poi":[]})");
    }
  }
}

}  // namespace
