// The map-service place source against a loopback server: the exact request (python's
// urllib.parse.quote_plus is the reference of the form encoding), the path rule, and every kind
// of answer, slow and broken ones included.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "PlacesTestKit.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkStringUtils.h"
#include "nkfcu/testkit/Handles.h"
#include "nkfcu/testkit/LoopbackHttpServer.h"
#include "nkfcu/testkit/TempFolder.h"
#include "places/PlaceSources.h"

namespace {

// Registered during static initialisation because gtest needs its environments before the tests
// start. gtest owns the object and deletes it, so it must not be freed here.
const auto* const kInstall =
    ::testing::AddGlobalTestEnvironment(new placetest::InstallEnvironment(false));

// gtest creates a new fixture object for each test, so each one has its own server, and the
// request counts below start from zero.
class ArcGis : public ::testing::Test {
 protected:
  // Keeps a proxy set in the environment from taking the requests meant for the loopback server.
  // Both spellings are set because HTTP clients differ in which one they read.
  static void SetUpTestSuite() {
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    ::setenv("no_proxy", "127.0.0.1", 1);
  }
  // Builds a provider that points at this test's server. The projection has its central meridian
  // at 117.5 and a false easting of 500000, and the expected longitudes below rely on both.
  nkquery::PoiProviderRecord Record(const std::string& path) {
    nkquery::PoiProviderRecord r;
    r.connection =
        NkStringUtils::FromUtf8("http://127.0.0.1:" + std::to_string(server.Port()) + path);
    r.nameField = u"NAME";
    r.projection.set(CNkGeoCoordinateSystem::CGCS2000(), 117.5, 500000, 0, 1);
    return r;
  }
  nktest::LoopbackHttpServer server;
};

// Four entries: a complete point, a bare number, a feature without geometry, and one without a
// name or a z. Three of them become places.
const char kPoints[] =
    R"({"geometryType":"esriGeometryPoint","features":[)"
    R"({"attributes":{"NAME":"西湖","OTHER":1},"geometry":{"x":512345.678,"y":3345678.9,"z":7}},)"
    R"(5,{"attributes":{"NAME":"无坐标"}},{"attributes":{},"geometry":{"x":500000,"y":3000000}}]})";

// quote_plus of each text, computed by python from a file (no shell quoting in the way).
std::vector<std::string> QuotePlus(const std::vector<std::string>& texts) {
  // The texts travel through a JSON file, so they must be valid UTF-8. Python's json.dumps escapes
  // non-ASCII characters by default, so the output does not depend on the console's encoding
  // either.
  nktest::TempFolder folder;
  placetest::WriteText(folder / "in.json", nlohmann::json(texts).dump());
  const std::string out = placetest::Run(
      "python3 -c \"import json,sys,urllib.parse;print(json.dumps([urllib.parse.quote_plus(t,"
      " safe='') for t in json.load(open(sys.argv[1],encoding='utf-8'))]))\" '" +
      (folder / "in.json").string() + "'");
  return nlohmann::json::parse(out).get<std::vector<std::string>>();
}

TEST_F(ArcGis, RequestIsOneFormEncodedPost) {
  const std::vector<std::string> texts = {"湖", "西 湖", "O'Brien", "100%_&+~=", "", "a''b"};
  std::vector<std::string> clauses;
  for (const std::string& t : texts) {
    std::string quoted;
    // Single quotes are doubled for the SQL literal, so O'Brien becomes O''Brien and a''b becomes
    // a''''b. The wildcards % and _ in the text are passed on as they are.
    for (char c : t) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    clauses.push_back("NAME like '%" + quoted + "%'");
  }
  const std::vector<std::string> encoded = QuotePlus(clauses);
  ASSERT_EQ(encoded.size(), texts.size());
  const std::string path = "/arcgis/rest/services/places/MapServer/0/query";
  // The same good answer serves all the texts; this test is about what is sent.
  server.SetAnswer(path, nktest::HttpAnswer::Text(200, kPoints, "application/json"));
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    nkquery::PlaceList places = nkquery::PlaceList::array();
    NkErrorHandle error = 0;
    EXPECT_TRUE(nkquery::QueryPoiArcGis(Record("/arcgis/rest/services/places/MapServer"),
                                        NkStringUtils::FromUtf8(texts[i]).c_str(), 100, places,
                                        &error));
    EXPECT_EQ(error, 0u);
    const auto requests = server.Requests();
    // The server's log grows over the loop, so i + 1 entries mean exactly one request for each
    // query, with no probe or retry.
    ASSERT_EQ(requests.size(), i + 1);
    const auto& r = requests.back();
    EXPECT_EQ(r.method + " " + r.target, "POST " + path);
    // The trailing semicolon is part of the header value that is expected.
    EXPECT_EQ(r.HeaderValues("Content-Type"),
              std::vector<std::string>{"application/x-www-form-urlencoded;"});
    EXPECT_TRUE(r.HeaderValues("User-Agent").empty());
    // Only the clause is encoded; the names and separators of the form stay plain.
    EXPECT_EQ(r.body, "where=" + encoded[i] + "&f=pjson");
  }
}

// A connection that holds /0/query anywhere is used as it stands, and otherwise /0/query is
// appended. Another layer number does not count, so /svc/MapServer/2/query is asked as
// /svc/MapServer/2/query/0/query. The key-value form is first joined into host, port and path.
TEST_F(ArcGis, LayerPathRule) {
  struct PathCase {
    std::string connection, asked;
  };
  const std::string host = "127.0.0.1:" + std::to_string(server.Port());
  const PathCase cases[] = {
      {"http://" + host + "/svc/MapServer", "/svc/MapServer/0/query"},
      {"http://" + host + "/svc/MapServer/0/query", "/svc/MapServer/0/query"},
      {"http://" + host + "/a/0/query/b/3/query", "/a/0/query/b/3/query"},  // holds /0/query
      {"http://" + host + "/svc/MapServer/2/query", "/svc/MapServer/2/query/0/query"},
      {"Server=127.0.0.1;Port=" + std::to_string(server.Port()) + ";Database=/kv/MapServer",
       "/kv/MapServer/0/query"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.connection);
    server.SetAnswer(c.asked, nktest::HttpAnswer::Text(200, kPoints));
    // Only the connection is replaced; the name field and the projection stay those of Record.
    nkquery::PoiProviderRecord r = Record("");
    r.connection = NkStringUtils::FromUtf8(c.connection);
    nkquery::PlaceList places = nkquery::PlaceList::array();
    EXPECT_TRUE(nkquery::QueryPoiArcGis(r, u"x", 100, places, nullptr));
    EXPECT_EQ(server.Requests().back().target, c.asked);
  }
}

TEST_F(ArcGis, FeaturesBecomePlaces) {
  server.SetAnswer("/s/0/query", nktest::HttpAnswer::Text(200, kPoints));
  const nkquery::PoiProviderRecord r = Record("/s");
  nkquery::PlaceList places = nkquery::PlaceList::array();
  // An entry that is already there shows that the query appends and does not clear the caller's
  // list.
  places.push_back(nkquery::MakePlace(u"before", 1, 2, 3));
  ASSERT_TRUE(nkquery::QueryPoiArcGis(r, u"x", 55.5, places, nullptr));
  ASSERT_EQ(places.size(), 4u);  // appended after what was there; the number 5 is skipped
  double lon = 0, lat = 0;
  // The expected position is computed with the record's own projection, from the x and y of the
  // first feature. Its z of 7 must win over the default height of 55.5.
  CNkProCoordinateSystem::GaussToGeo(512345.678, 3345678.9, lon, lat, r.projection);
  EXPECT_EQ(places[1].dump(), nkquery::MakePlace(u"西湖", lon, lat, 7).dump());
  // No geometry: x and y are 0 before the conversion, the height is the default one.
  CNkProCoordinateSystem::GaussToGeo(0, 0, lon, lat, r.projection);
  EXPECT_EQ(places[2].dump(), nkquery::MakePlace(u"无坐标", lon, lat, 55.5).dump());
  // No "NAME": a place without a name.
  CNkProCoordinateSystem::GaussToGeo(500000, 3000000, lon, lat, r.projection);
  EXPECT_EQ(places[3].dump(), nkquery::MakePlace(nullptr, lon, lat, 55.5).dump());
  // An x equal to the false easting lies on the central meridian, whatever its y.
  EXPECT_NEAR(places[3]["lon"].get<double>(), 117.5, 1e-12);
}

// The text is the expected error message, and it is compared only when ok is false.
struct AnswerCase {
  const char* what;
  nktest::HttpAnswer answer;
  bool ok;
  const char* text;
};

TEST_F(ArcGis, AnswersThatFail) {
  using nktest::HttpAnswer;
  HttpAnswer slow = HttpAnswer::Text(200, kPoints);
  // Longer than the 4000 ms allowed below, so a client that waited for this answer would fail the
  // time check.
  slow.delay = std::chrono::milliseconds(5000);
  // The list covers three stages with their own messages: the HTTP status, the body as JSON, and
  // the geometry type. A good body under status 500 still fails. A service error has no geometry
  // type and is reported like a type that is not a string. A list holding only a number succeeds,
  // while an empty list is an error.
  const AnswerCase cases[] = {
      {"upper-case point type",
       HttpAnswer::Text(200, R"({"geometryType":"ESRIGEOMETRYPOINT","features":[{}]})"), true, ""},
      {"zero byte ends the body",
       HttpAnswer::Text(200,
                        std::string(R"({"geometryType":"esriGeometryPoint","features":[{}]})") +
                            std::string(1, '\0') + "garbage"),
       true, ""},
      {"only non-objects",
       HttpAnswer::Text(200, R"({"geometryType":"esriGeometryPoint","features":[1]})"), true, ""},
      {"polygons",
       HttpAnswer::Text(200, R"({"geometryType":"esriGeometryPolygon","features":[{}]})"), false,
       "ArcGIS查询目前仅支持点层数据"},
      {"empty", HttpAnswer::Text(200, R"({"geometryType":"esriGeometryPoint","features":[]})"),
       false, "ArcGIS地名查询数据为空"},
      {"service error", HttpAnswer::Text(200, R"({"error":{"code":400,"message":"bad"}})"), false,
       "获取ArcGIS地名查询数据几何类型错误"},
      {"type a number", HttpAnswer::Text(200, R"({"geometryType":1,"features":[]})"), false,
       "获取ArcGIS地名查询数据几何类型错误"},
      {"features an object",
       HttpAnswer::Text(200, R"({"geometryType":"esriGeometryPoint","features":{}})"), false,
       "ArcGIS地名查询数据错误"},
      {"garbage", HttpAnswer::Text(200, "<html>not json"), false, "ArcGIS地名查询数据错误"},
      {"truncated", HttpAnswer::Text(200, R"({"geometryType":"esriGeometryPoint","feat)"), false,
       "ArcGIS地名查询数据错误"},
      {"array", HttpAnswer::Text(200, "[1,2]"), false, "ArcGIS地名查询数据错误"},
      {"empty body", HttpAnswer::Text(200, ""), false, "ArcGIS地名查询数据错误"},
      {"HTTP 500", HttpAnswer::Text(500, kPoints), false, "获取ArcGIS地名查询数据错误"},
      {"HTTP 404", HttpAnswer::Text(404, ""), false, "获取ArcGIS地名查询数据错误"},
      {"slow server", slow, false, "获取ArcGIS地名查询数据错误"},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case puts its own answer on the same path before asking.
    server.SetAnswer("/s/0/query", c.answer);
    nkquery::PlaceList places = nkquery::PlaceList::array();
    NkErrorHandle error = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(nkquery::QueryPoiArcGis(Record("/s"), u"x", 100, places, &error, {1000, 500}), c.ok);
    // The client's time-out answers long before the server would.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
    // Made after the query because it takes the handle's value at that point. It covers both ways
    // out of the iteration, the continue included.
    nktest::HandleGuard guard(error);
    if (c.ok) {
      EXPECT_EQ(error, 0u);
      continue;
    }
    // A failed query must leave the list as it was, which is empty here.
    EXPECT_TRUE(places.empty());
    EXPECT_TRUE(nktest::IsErrorHandle(error, 5, NkStringUtils::FromUtf8(c.text)));
    EXPECT_EQ(nktest::InspectHandle(error).text, NkStringUtils::FromUtf8(c.text));
  }
}

TEST_F(ArcGis, NoServerAnswersTheRequestError) {
  nkquery::PoiProviderRecord r = Record("/s");
  r.connection = u"http://127.0.0.1:1/s";  // nothing listens on port 1
  nkquery::PlaceList places = nkquery::PlaceList::array();
  NkErrorHandle error = 0;
  EXPECT_FALSE(nkquery::QueryPoiArcGis(r, u"x", 100, places, &error));
  nktest::HandleGuard guard(error);
  EXPECT_TRUE(nktest::IsErrorHandle(error, 5, u"获取ArcGIS地名查询数据错误"));
  r.connection = u"not a connection";
  // A failing query must also accept a caller that passes no place for the error handle.
  EXPECT_FALSE(nkquery::QueryPoiArcGis(r, u"x", 100, places, nullptr));
}

TEST(PlaceFormEncoding, AgreesWithQuotePlusOnEveryByte) {
  std::vector<std::string> texts;
  std::string all;
  // Covers the ASCII range except zero. Higher bytes cannot stand alone in the UTF-8 JSON that
  // goes to python, so they are tested inside the multi-byte characters of the second text.
  for (int b = 1; b < 128; ++b) all += static_cast<char>(b);
  texts.push_back(all);
  texts.push_back("西湖 东湖·公园～");
  const std::vector<std::string> expected = QuotePlus(texts);
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(nkquery::UrlEncode(texts[i]), expected[i]);
}

}  // namespace
