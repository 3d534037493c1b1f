// The layer list of a data source: entries and groups, names from the data-class table, URIs
// with and without a base, the client settings, camera targets from root regions, read-only
// sources and unknown ones.
#include <cstring>

#include "HandleFixtures.h"
#include "TilesCoreTest.h"
#include "nktiles/TilesetUriList.h"

using namespace tilestest;

namespace {

class TilesetUriList : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WriteHandleFixtures(nktest::TestInstall::Init().MakeFolder("urilist"));
  }
  static Json List(const char* source, const char* base) {
    uint32_t len = 0;
    Answer<char> text(nktiles::GetTilesetURIList(source, base, &len));
    EXPECT_TRUE(text);
    if (!text) return Json();
    EXPECT_EQ(len, std::strlen(text.get()) + 1);
    return Parse(text.get());
  }
};

// The camera target of a fixture region, within the rounding of its six stored decimals.
void ExpectCamera(const Json& camera, double lon, double lat, double height) {
  ASSERT_TRUE(camera.is_array() && camera.size() == 3) << camera.dump();
  EXPECT_NEAR(camera[0].get<double>(), lon, 1e-4);
  EXPECT_NEAR(camera[1].get<double>(), lat, 1e-4);
  EXPECT_EQ(camera[2].get<double>(), height);
}

TEST_F(TilesetUriList, OneSetOfOneRoot) {
  Json list = List("small", "layers/");
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"layers"}));  // no "Error" on success
  ASSERT_EQ(list["layers"].size(), 1u);
  const Json& entry = list["layers"][0];
  EXPECT_EQ(Keys(entry), (std::vector<std::string>{"name", "uri", "config", "camera_param"}));
  EXPECT_EQ(entry["name"], "建筑");  // the type name of class 5
  EXPECT_EQ(entry["uri"], "layers/7_5_0.json");
  EXPECT_EQ(entry["config"], (Json{{"draco", nullptr}}));
  ExpectCamera(entry["camera_param"], 120.1, 30.25, 60);
  // A NULL base gives URIs without a prefix; a base of other text is copied as it is.
  EXPECT_EQ(List("small", nullptr)["layers"][0]["uri"], "7_5_0.json");
  EXPECT_EQ(List("small", "http://h/图层/?x=")["layers"][0]["uri"], "http://h/图层/?x=7_5_0.json");
}

TEST_F(TilesetUriList, GroupsNamesAndSettings) {
  Json layers = List("multi", "L/")["layers"];
  // Set 2 (two roots) becomes a group, set 3 (no roots) nothing, set 5 (nine roots) a group,
  // set 9 (one root) a plain entry.
  ASSERT_EQ(layers.size(), 3u);
  const Json& road = layers[0];
  EXPECT_EQ(Keys(road), (std::vector<std::string>{"name", "camera_param", "config", "layers"}));
  EXPECT_EQ(road["name"], "道路");
  EXPECT_EQ(road["config"], (Json{{"draco", nullptr}}));  // the group has no "hole"
  // Over both regions: west 120.09 .. east 120.22, south 30.24 .. north 30.37, highest 80.
  ExpectCamera(road["camera_param"], (120.09 + 120.22) / 2, (30.24 + 30.37) / 2, 80);
  ASSERT_EQ(road["layers"].size(), 2u);
  const struct {
    const char* name;
    const char* uri;
    double lon, lat, height;
  } roads[] = {{"道路线", "L/2_3_0.json", 120.2, 30.35, 80},
               {"路面模型", "L/2_4_0.json", 120.1, 30.25, 40}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(roads[i].name);
    const Json& e = road["layers"][i];
    EXPECT_EQ(e["name"], roads[i].name);
    EXPECT_EQ(e["uri"], roads[i].uri);
    // The set's type is "road": compared without regard to case.
    EXPECT_EQ(e["config"], (Json{{"draco", nullptr}, {"hole", true}}));
    ExpectCamera(e["camera_param"], roads[i].lon, roads[i].lat, roads[i].height);
  }
  // Class-less roots are named after their set and have no camera target without a region.
  const Json& lots = layers[1];
  EXPECT_EQ(Keys(lots), (std::vector<std::string>{"name", "config", "layers"}));
  EXPECT_EQ(lots["name"], "许多");
  ASSERT_EQ(lots["layers"].size(), 9u);
  for (const Json& e : lots["layers"])
    EXPECT_EQ(e,
              (Json{{"name", "许多"}, {"uri", "L/5_0_0.json"}, {"config", {{"draco", nullptr}}}}));
  // A class the data-class table does not know.
  const Json& odd = layers[2];
  EXPECT_EQ(odd["name"], "未定义");
  EXPECT_EQ(odd["uri"], "L/9_9_0.json");
  ExpectCamera(odd["camera_param"], 121, 31, 10);
}

TEST_F(TilesetUriList, ReadOnlySources) {
  EXPECT_EQ(List("ro", "base/"), (Json{{"layers",
                                        {{{"name", "海港"},
                                          {"uri", "base/tileset.json"},
                                          {"camera_param", {120.5, 30.5, 50}}}}}}));
}

TEST_F(TilesetUriList, UnknownDataSource) {
  nktest::LiveObjectCheck live;  // the pool's error handle is closed once answered
  Json answer = List("nosuch", "x/");
  EXPECT_EQ(answer["Error"]["ErrorCode"], 2);
  EXPECT_FALSE(answer.contains("layers"));
  Json none = List(nullptr, nullptr);
  EXPECT_EQ(none["Error"]["ErrorCode"], 6);
}

}  // namespace
