// Extents that the query computes from models, against GeographicLib's CartConvert: a model's
// own vertices (ECI centre plus offset) and block instances placed in the east-north-up frame at
// the centre plus their translation, with and without scale and rotation. Within 1 cm.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "QueriesKit.h"
#include "norka/NorkaTileset.h"

namespace {
using Json = nlohmann::ordered_json;
using V = std::array<double, 3>;

std::string Run(const std::string& command, const std::string& input) {
  const std::string line = "printf -- '" + input + "' | " + command;
  std::string out;
  if (FILE* pipe = ::popen(line.c_str(), "r")) {
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    ::pclose(pipe);
  }
  return out;
}
std::string Lines(const std::vector<V>& points) {
  std::string s;
  char buf[128];
  for (const V& p : points) {
    std::snprintf(buf, sizeof buf, "%.9f %.9f %.9f\\n", p[0], p[1], p[2]);
    s += buf;
  }
  return s;
}
std::vector<V> Parse(const std::string& text) {
  std::vector<V> out;
  std::istringstream in(text);
  V v;
  while (in >> v[0] >> v[1] >> v[2]) out.push_back(v);
  return out;
}
// Geocentric to lat, lon, h.
std::vector<V> FromGeocentric(const std::vector<V>& xyz) {
  return Parse(Run("CartConvert -r -p 9", Lines(xyz)));
}
// East, north, up at origin (lat, lon, h) to lat, lon, h.
std::vector<V> FromLocal(const V& origin, const std::vector<V>& enu) {
  char cmd[160];
  std::snprintf(cmd, sizeof cmd, "CartConvert -l %.12f %.12f %.9f -r -p 9", origin[0], origin[1],
                origin[2]);
  return Parse(Run(cmd, Lines(enu)));
}
// [minLon, minLat, maxLon, maxLat, minH, maxH] of lat, lon, h points.
std::array<double, 6> Box(const std::vector<V>& llh) {
  std::array<double, 6> b{1e9, 1e9, -1e9, -1e9, 1e9, -1e9};
  for (const V& p : llh) {
    b[0] = std::min(b[0], p[1]);
    b[1] = std::min(b[1], p[0]);
    b[2] = std::max(b[2], p[1]);
    b[3] = std::max(b[3], p[0]);
    b[4] = std::min(b[4], p[2]);
    b[5] = std::max(b[5], p[2]);
  }
  return b;
}

Json ExtentOf(int objId) {
  querytest::QueryCityFile();
  const std::string req = R"({"geoClassId":40,"where":"OBJID = )" + std::to_string(objId) + R"("})";
  uint32_t len = 0;
  char* text = nkQueryGetExtentA(querytest::kCity, req.c_str(), &len);
  const Json a = Json::parse(querytest::Answer(text, len));
  EXPECT_EQ(a["Error"]["ErrorCode"], 0);
  EXPECT_EQ(a["objs"].size(), 1u) << a.dump();
  return a["objs"][0]["extent"];
}

void ExpectWithinCentimetre(const Json& extent, const std::array<double, 6>& want) {
  // 1e-7 degrees is about 1.1 cm of latitude and less of longitude here.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(extent[i].get<double>(), want[i], 1e-7) << i;
  for (int i = 4; i < 6; ++i) EXPECT_NEAR(extent[i].get<double>(), want[i], 0.01) << i;
}

const std::vector<V> kTree = {{0, 0, 0}, {1, 2, 3}, {-4, 0, 1}, {0, 0, 8}};  // both block meshes

TEST(QueryExtents, OwnModelAgainstCartConvert) {
  const auto c = querytest::CentreEci();
  std::vector<V> xyz;
  for (const V& v : std::vector<V>{{0, 0, 0}, {30, 0, 0}, {0, 40, 50}}) {
    xyz.push_back({c.x + v[0], c.y + v[1], c.z + v[2]});
  }
  ExpectWithinCentimetre(ExtentOf(3), Box(FromGeocentric(xyz)));
}

TEST(QueryExtents, BlockWithTranslationAgainstCartConvert) {
  const auto c = querytest::CentreEci();
  const V origin = FromGeocentric({{c.x + 10, c.y, c.z}}).at(0);
  ExpectWithinCentimetre(ExtentOf(4), Box(FromLocal(origin, kTree)));
}

TEST(QueryExtents, BlockWithScaleAndRotationAgainstCartConvert) {
  const auto c = querytest::CentreEci();
  const V origin = FromGeocentric({{c.x, c.y + 20, c.z}}).at(0);
  std::vector<V> placed;  // scaled by 2, then 90 degrees about up: (x, y, z) -> (-y, x, z)
  for (const V& v : kTree) placed.push_back({-2 * v[1], 2 * v[0], 2 * v[2]});
  ExpectWithinCentimetre(ExtentOf(5), Box(FromLocal(origin, placed)));
}
}  // namespace
