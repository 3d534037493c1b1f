// The place search through its sources: the database source through unixODBC against the sqlite3
// shell on the same LIKE, the local JSON source, and the order in which sources answer and
// which failure wins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "PlacesTestKit.h"
#include "nkfcu/NkStringUtils.h"
#include "nkfcu/testkit/Answers.h"
#include "nkfcu/testkit/LoopbackHttpServer.h"
#include "nkquery/Places.h"

namespace {

// The unnamed namespace keeps this apart from the variable of the same name in
// TestPlaceConfig.cpp. Linked into one program, both registrations take effect.
const auto* const kInstall =
    ::testing::AddGlobalTestEnvironment(new placetest::InstallEnvironment(true));

using Json = nlohmann::ordered_json;

// Runs one search in the test depot and returns the parsed answer. Going through Json and dump()
// escapes quotes and other special characters, so a text such as O'Brien or a lone quote still
// gives a valid request.
nktest::Answer Search(const std::string& folder, const std::string& text,
                      const nkquery::PlaceSearchOptions& options = {}) {
  const std::string request = Json{{"poi", text}}.dump();
  return nktest::TakeAnswer(
      nkquery::QueryPOI(request.c_str(), placetest::kDepot, folder.c_str(), options));
}

// Joins the names in answer order, each followed by ";", so one string comparison checks content,
// order and count. A place without a name shows as "-", and an answer with no places gives "".
std::string Names(const nktest::Answer& a) {
  std::string out;
  for (const auto& p : a.json["poi"])
    out += (p.contains("name") ? p["name"].get<std::string>() : "-") + ";";
  return out;
}

// A folder whose configuration has the given sources and the places database beside it.
std::string FolderWith(const std::string& sources, const std::string& extra = "") {
  const std::string folder = placetest::NewFolder();
  // The fixture object is gone when this function returns, while the tests go on using places.db,
  // so the file it makes has to outlast it.
  nktest::PlacesOdbcFixture places(placetest::QueryFolder(folder));
  // The sources are comma-separated array elements. The extra text goes in front of "poi" and must
  // bring its own trailing comma, as in "elevation":55,.
  placetest::WriteText(placetest::QueryFolder(folder) / "POIConfig.json",
                       "{" + extra + "\"poi\":[" + sources + "]}");
  return folder;
}

const std::string kLonLat = R"({"namefield":"NAME","jwd_or_xy":"jwd","valuefield":["LON","LAT"]})";

// Uses the sqlite3 shell as the reference: the same LIKE is run there and through the search, and
// the two results are compared row by row, order included.
TEST(PlaceDatabase, SameRowsAsTheShellOnTheSameLike) {
  const std::string folder = FolderWith(placetest::DatabaseSource(kLonLat));
  const auto file = placetest::QueryFolder(folder) / "places.db";
  // The quote texts must be matched as plain characters. "%" is left as a wildcard in the
  // reference query, so the search must treat it so as well, and like the empty text it then
  // matches each row that has a name.
  const std::string texts[] = {"湖", "西湖", "O'Brien", "'", "", "' or '1'='1", "%", "no such"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    std::string literal;
    // Doubles single quotes for SQL. Working byte by byte is fine for Chinese text, because no
    // byte of a multi-byte UTF-8 character equals a quote.
    for (char c : text) literal += c == '\'' ? std::string("''") : std::string(1, c);
    // The query goes through a file because its quotes would otherwise need a second escaping for
    // the command line. ifnull mirrors the search, where a NULL coordinate keeps 0.
    placetest::WriteText(
        placetest::QueryFolder(folder) / "q.sql",
        "select NAME, ifnull(LON,0), ifnull(LAT,0) from places where NAME like '%" + literal +
            "%' and NAME is not null;");
    std::istringstream shell(
        placetest::Run("sqlite3 -batch -separator '|' '" + file.string() + "' < '" +
                       (placetest::QueryFolder(folder) / "q.sql").string() + "'"));
    const nktest::Answer a = Search(folder, text);
    ASSERT_EQ(nktest::ErrorCodeOf(a), 0) << a.text;
    size_t i = 0;
    // i counts the shell's rows and is also the index of the place that must match the current
    // one.
    for (std::string line; std::getline(shell, line); ++i) {
      // Guards the index below when the search returned fewer places than the shell.
      ASSERT_LT(i, a.json["poi"].size()) << line;
      const Json& p = a.json["poi"][i];
      // Splitting at "|" requires that no name in the test table contains that character.
      std::istringstream parts(line);
      std::string name, lon, lat;
      std::getline(parts, name, '|');
      std::getline(parts, lon, '|');
      std::getline(parts, lat, '|');
      EXPECT_EQ(p["name"], name);
      EXPECT_DOUBLE_EQ(p["lon"].get<double>(), std::stod(lon));
      EXPECT_DOUBLE_EQ(p["lat"].get<double>(), std::stod(lat));
      // The configuration has no "elevation" and the two-field form reads no height, so the
      // default of 100 applies.
      EXPECT_EQ(p["z"], 100.0);
    }
    // Catches the opposite difference, where the search returned more places than the shell has
    // rows.
    EXPECT_EQ(i, a.json["poi"].size());
  }
  // After all the texts with quotes the table must still hold its six rows. The newline is part of
  // the shell's output.
  EXPECT_EQ(placetest::Run("sqlite3 '" + file.string() + "' 'select count(*) from places'"), "6\n");
}

// The number of entries in "valuefield" decides how a row is read: one column holding
// comma-separated parts, two columns for the coordinates, or three with the height last.
TEST(PlaceDatabase, ValueFieldForms) {
  // Expected outcome for one "fieldinfo": the string from Names and, unless it is empty, the first
  // place in full.
  struct FormCase {
    const char* what;
    std::string fieldinfo;
    std::string names;
    std::string first;  // the first place, as JSON
  };
  const FormCase cases[] = {
      // One text field: two or three parts; no comma or too many parts skip the row.
      {"one field", R"({"namefield":"NAME","jwd_or_xy":"JWD","valuefield":["XY"]})",
       "西湖;东湖公园;", R"({"name":"西湖","lon":120.14,"lat":30.25,"z":55.0})"},
      {"three fields", R"({"namefield":"NAME","jwd_or_xy":"jwd","valuefield":["LON","LAT","Z"]})",
       "西湖;东湖公园;湖滨 no comma;太湖;", R"({"name":"西湖","lon":120.14,"lat":30.25,"z":12.5})"},
      {"other kind", R"({"namefield":"NAME","jwd_or_xy":"polar","valuefield":["LON","LAT"]})", "",
       ""},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The elevation of 55 differs from the default of 100 and from the heights in the table, so z
    // shows its origin: 55 for a row without a height in the one-field form, 12.5 from the Z
    // column in the three-field form.
    const std::string folder =
        FolderWith(placetest::DatabaseSource(c.fieldinfo), "\"elevation\":55,");
    const nktest::Answer a = Search(folder, "湖");
    ASSERT_EQ(nktest::ErrorCodeOf(a), 0) << a.text;
    EXPECT_EQ(Names(a), c.names);
    // The "polar" case succeeds with no places, so there is no element 0 to compare.
    if (!c.first.empty()) {
      EXPECT_TRUE(nktest::SameJson(a.json["poi"][0].dump(), c.first));
    }
  }
  // Second row of the one-field form: its third part is the height.
  const std::string folder = FolderWith(placetest::DatabaseSource(cases[0].fieldinfo));
  // No elevation is configured here, so a missing third part would show as 100; the expected 21
  // can only come from the row itself.
  const nktest::Answer a = Search(folder, "东湖");
  EXPECT_TRUE(nktest::SameJson(a.text,
                               R"({"Error":{"ErrorCode":0,"DisplayText":"地名查询成功"},)"
                               R"("poi":[{"name":"东湖公园","lon":114.41,"lat":30.55,"z":21}]})"));
  // A NULL coordinate of the two-field form keeps 0.
  const std::string two = FolderWith(placetest::DatabaseSource(kLonLat));
  EXPECT_TRUE(nktest::SameJson(Search(two, "湖滨").json["poi"].dump(),
                               R"([{"name":"湖滨 no comma","lon":0,"lat":31.5,"z":100}])"));
}

// The reference command repeats the "procs" given here: "117:30" is lon_0=117.5, and CGCS2000 is
// the ellipsoid 6378137 with 298.257222101. The point in it must equal PX and PY of this row in
// the places table, so these values change together.
TEST(PlaceDatabase, ProjectedValuesAgreeWithCct) {
  const std::string folder = FolderWith(
      placetest::DatabaseSource(R"({"namefield":"NAME","jwd_or_xy":"xy","valuefield":["PX","PY"]})",
                                R"({"CS":"CGCS2000","CL":"117:30","FE":500000,"FN":0})"));
  const nktest::Answer a = Search(folder, "西湖");
  // Stops unless exactly one place was found, because element 0 is read below.
  ASSERT_EQ(a.json["poi"].size(), 1u) << a.text;
  // If cct gives no output these stay 0, far from the real position, and the comparisons fail.
  double lon = 0, lat = 0;
  std::istringstream(placetest::Run(
      "echo '512345.678 3345678.9 0 0' | cct -d 12 -I +proj=tmerc +lat_0=0 +lon_0=117.5 +k=1 "
      "+x_0=500000 +y_0=0 +a=6378137 +rf=298.257222101")) >>
      lon >> lat;
  EXPECT_NEAR(a.json["poi"][0]["lon"].get<double>(), lon, 1e-8);
  EXPECT_NEAR(a.json["poi"][0]["lat"].get<double>(), lat, 1e-8);
}

// A database source that must fail, with the answer's code and the beginning of its text.
struct DbFailCase {
  const char* what;
  std::string source;
  int code;
  std::string text;
};

TEST(PlaceDatabase, Failures) {
  const std::string driver = "DRIVER=" + nktest::PlacesOdbcFixture::DriverPath() + ";";
  const std::string procs = placetest::DefaultProcs();
  // The connection is escaped through Json, while the table name is pasted between quotes as it
  // is, so it must not contain a quote or a backslash.
  auto source = [&](const std::string& connection, const std::string& table) {
    return R"({"type":"Database","connection":)" + Json(connection).dump() + R"(,"tablename":")" +
           table + R"(","fieldinfo":)" + kLonLat + R"(,"procs":)" + procs + "}";
  };
  // A driver that cannot be loaded answers 9 and a query that fails answers 13. In the last case
  // the table is named like the password, which makes the driver quote that word in its own
  // message without any special setup.
  const DbFailCase cases[] = {
      {"no such table", source(driver + "Database=<workingDir>/places.db", "nosuch"), 13,
       "获取数据库数据错误,[HY000] [SQLite]no such table: nosuch (1)"},
      {"no driver", source("DRIVER=/no/such.so;UID=me;PWD=Secr3tPw;Database=x", "places"), 9,
       "获取数据库数据源错误"},
      // A driver's message that quotes the password shows "***" in its place.
      {"password in the message",
       source(driver + "UID=me;PWD=Secr3tPw;Database=<workingDir>/places.db", "Secr3tPw"), 13,
       "获取数据库数据错误,[HY000] [SQLite]no such table: *** (1)"},
  };
  for (const DbFailCase& c : cases) {
    SCOPED_TRACE(c.what);
    const nktest::Answer a = Search(FolderWith(c.source), "湖");
    EXPECT_EQ(nktest::ErrorCodeOf(a), c.code);
    // rfind with position 0 only tests whether the text starts with the expected part, so anything
    // the driver appends is accepted.
    EXPECT_EQ(nktest::DisplayTextOf(a).rfind(c.text, 0), 0u) << a.text;
    // Searches the whole answer and not just DisplayText, and does so for each case, including the
    // one where the connection itself fails.
    EXPECT_EQ(a.text.find("Secr3tPw"), std::string::npos);
  }
}

// Rewrites the same data file between searches, which works because the file is read again for
// each search.
TEST(PlaceLocalJson, MatchesAndCoordinates) {
  const std::string folder = FolderWith(R"({"type":"LocalJson","connection":"sub/p.json"})");
  std::filesystem::create_directories(placetest::QueryFolder(folder) / "sub");
  // Here "procs" belongs to the data file and not to the configuration. The point x 500000, y 0
  // minus the false easting lies on the central meridian at the equator, hence 117.5 and 0. With
  // both pairs present lon/lat wins; "half" has neither pair complete and is skipped, as are the
  // numeric name and the bare string.
  placetest::WriteText(placetest::QueryFolder(folder) / "sub" / "p.json", R"({
    "procs":{"CS":"CGCS2000","CL":"117.5","FE":500000,"FN":0},
    "poi":[
      {"name":"西湖","lon":120,"lat":30.25},
      {"name":"西湖 xy","x":500000,"y":0,"z":9},
      {"name":"西湖 both","lon":1,"lat":2,"x":500000,"y":0},
      {"name":"西湖 half","lon":1,"y":2},
      {"name":"xihu LAKE","lon":3,"lat":4},
      {"name":7},
      "西湖"
    ]})");
  nktest::Answer a = Search(folder, "西湖");
  EXPECT_TRUE(nktest::SameJson(a.json["poi"].dump(),
                               R"([{"name":"西湖","lon":120,"lat":30.25,"z":100},)"
                               R"({"name":"西湖 xy","lon":117.5,"lat":0,"z":9},)"
                               R"({"name":"西湖 both","lon":1,"lat":2,"z":100}])"));
  EXPECT_NE(a.text.find(R"({"name":"西湖","lon":120,)"), std::string::npos);  // numbers as written
  EXPECT_EQ(Names(Search(folder, "lake")), "xihu LAKE;");  // names match ignoring case
  // An empty text matches all the usable places, in file order; the three unusable elements stay
  // out here as well.
  EXPECT_EQ(Names(Search(folder, "")), "西湖;西湖 xy;西湖 both;xihu LAKE;");

  // Without "procs", x/y places are skipped.
  placetest::WriteText(placetest::QueryFolder(folder) / "sub" / "p.json",
                       R"({"poi":[{"name":"a","x":1,"y":2},{"name":"b","lon":1,"lat":2}]})");
  EXPECT_EQ(Names(Search(folder, "")), "b;");
  // Valid JSON whose "poi" is not an array is a failure and not an empty result. The unparsable
  // file further down gets a different text.
  placetest::WriteText(placetest::QueryFolder(folder) / "sub" / "p.json", R"({"poi":{}})");
  a = Search(folder, "");
  EXPECT_EQ(nktest::ErrorCodeOf(a), 5);
  EXPECT_EQ(nktest::DisplayTextOf(a), "json数据错误");
  placetest::WriteText(placetest::QueryFolder(folder) / "sub" / "p.json", "not json");
  EXPECT_EQ(nktest::DisplayTextOf(Search(folder, "")), "读取json数据文件错误");
}

// Which source answers, and which failure, for each combination of outcomes.
enum Outcome { kAbsent, kPlaces, kNothing, kFails };

// What each source is made to do, in the order map service, database, local JSON, and the result
// expected from the whole search.
struct OrderCase {
  Outcome arc, db, json;
  std::string names;  // of the answer, or the error "code text"
};

// Owns the HTTP server that plays the map service, so the server lives as long as the test that
// uses it.
class PlaceOrder : public ::testing::Test {
 protected:
  // Keeps requests to the loopback server away from a proxy configured in the environment. Both
  // spellings are set because HTTP clients differ in which one they read.
  static void SetUpTestSuite() {
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    ::setenv("no_proxy", "127.0.0.1", 1);
  }
  // Prepares the server for one outcome and returns the matching configuration element. Each call
  // uses a new path, /svc1, /svc2 and so on, so an answer set for one case is not served to
  // another. The caller leaves out kAbsent, which would otherwise be handled like kFails.
  std::string ArcSource(Outcome o) {
    const std::string path = "/svc" + std::to_string(++m_paths);
    // A feature with a name but no geometry still counts as a place. For kNothing the list holds a
    // 0 in place of a feature, which yields no place and no error, while status 500 is a failure.
    if (o == kPlaces)
      server.SetAnswer(
          path + "/0/query",
          nktest::HttpAnswer::Text(200, R"({"geometryType":"esriGeometryPoint",)"
                                        R"("features":[{"attributes":{"NAME":"arc湖"}}]})"));
    else if (o == kNothing)
      server.SetAnswer(
          path + "/0/query",
          nktest::HttpAnswer::Text(200, R"({"geometryType":"esriGeometryPoint","features":[0]})"));
    else
      server.SetAnswer(path + "/0/query", nktest::HttpAnswer::Text(500, ""));
    return R"({"type":"ArcGISServer","connection":"http://127.0.0.1:)" +
           std::to_string(server.Port()) + path + R"(","namefield":"NAME","procs":)" +
           placetest::DefaultProcs() + "}";
  }
  nktest::LoopbackHttpServer server;
  int m_paths = 0;
};

// A source that finds places ends the search, even after earlier failures. If none does, the first
// failure is reported, even when a later source succeeded with nothing, as in kFails, kNothing,
// kAbsent. Only when no source fails is the answer an empty success.
TEST_F(PlaceOrder, FirstSourceWithPlacesAnswersElseTheFirstFailure) {
  const std::string arcError = "5 获取ArcGIS地名查询数据错误";
  const std::string dbError = "13 获取数据库数据错误,[HY000] [SQLite]no such table: nosuch (1)";
  const std::string jsonError = "5 读取json数据文件错误";
  const OrderCase cases[] = {
      {kPlaces, kPlaces, kPlaces, "arc湖;"},  // the database is not needed
      {kFails, kPlaces, kPlaces, "西湖;东湖公园;湖滨 no comma;太湖;"},
      {kFails, kNothing, kAbsent, arcError},
      {kNothing, kFails, kAbsent, dbError},
      {kNothing, kNothing, kNothing, ""},
      {kFails, kFails, kPlaces, "json湖;"},
      {kFails, kFails, kFails, arcError},
      {kAbsent, kFails, kFails, dbError},
      {kAbsent, kAbsent, kFails, jsonError},
      {kAbsent, kNothing, kPlaces, "json湖;"},
      {kNothing, kAbsent, kFails, jsonError},
      {kPlaces, kFails, kFails, "arc湖;"},
  };
  for (const OrderCase& c : cases) {
    // Shows a case as three digits in enum order: 0 absent, 1 places, 2 nothing, 3 fails. "320" is
    // a failing map service with an empty database and no local JSON.
    SCOPED_TRACE(std::to_string(c.arc) + std::to_string(c.db) + std::to_string(c.json));
    std::vector<std::string> sources;
    if (c.arc != kAbsent) sources.push_back(ArcSource(c.arc));
    if (c.db != kAbsent) {
      const std::string table = c.db == kFails ? "nosuch" : c.db == kNothing ? "empty" : "places";
      std::string s = placetest::DatabaseSource(kLonLat);
      // The search includes the quotes, eight characters in all, so that it hits the table name
      // and not places.db in the connection. If the text were not there, replace would throw
      // because find returned npos.
      s.replace(s.find("\"places\""), 8, "\"" + table + "\"");
      sources.push_back(s);
    }
    if (c.json != kAbsent)
      sources.push_back(std::string(R"({"type":"LocalJson","connection":")") +
                        (c.json == kFails     ? "missing.json"
                         : c.json == kNothing ? "none.json"
                                              : "p.json") +
                        "\"}");
    std::string list;
    for (const auto& s : sources) list += (list.empty() ? "" : ",") + s;
    const std::string folder = FolderWith(list);
    // Has to follow FolderWith, which creates places.db. Selecting with "where 0" copies the
    // columns but no rows, so a query on this table succeeds and finds nothing.
    placetest::Run("sqlite3 '" + (placetest::QueryFolder(folder) / "places.db").string() +
                   "' 'create table empty as select * from places where 0'");
    placetest::WriteText(placetest::QueryFolder(folder) / "p.json",
                         R"({"poi":[{"name":"json湖","lon":1,"lat":2}]})");
    // "other" does not contain the searched text, so this file is read without error and gives no
    // place. missing.json is written nowhere, and that is what makes kFails fail.
    placetest::WriteText(placetest::QueryFolder(folder) / "none.json",
                         R"({"poi":[{"name":"other","lon":1,"lat":2}]})");
    const nktest::Answer a = Search(folder, "湖", {{1000, 3000}});
    // A wrong kind of outcome is caught in either branch: an unexpected success compares names
    // with an error text, and an unexpected failure compares its code and text with names.
    if (nktest::ErrorCodeOf(a) == 0) {
      EXPECT_EQ(Names(a), c.names) << a.text;
    } else {
      EXPECT_EQ(std::to_string(nktest::ErrorCodeOf(a)) + " " + nktest::DisplayTextOf(a), c.names);
    }
  }
}

}  // namespace
