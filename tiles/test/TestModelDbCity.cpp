// The model-database answers on the synthetic city: the figures of the statistics job against
// plain SQL counts of the same file, and deletions across the city's tile tree that leave every
// object and tile with a place.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ModelDbTestSupport.h"
#include "nkcore/testkit/SyntheticCity.h"
#include "nktiles/ModelDbInfo.h"
#include "nktiles/ObjectDeletion.h"
#include "tileset_info/TilesetInfoJob.h"
#include "tileset_info/TilesetInfoWorkers.h"

namespace nktiles {
namespace {
using mdbtest::Folder;
using mdbtest::SqlCount;
using nktest::Answer;
using nktest::TakeAnswer;

class CityAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    m_file = Folder("city") / "city.nkd";
    nktest::CityOptions options;
    // The tests below rely on this number: the statistics must report 40 buildings, and the
    // deletion test removes ids 1 to 40 in two rounds of 20.
    options.buildings = 40;
    nktest::SyntheticCity(m_file, options);
    nktest::RegistryBuilder().DataSource("city", m_file).Apply();
    // Counted before any deletion, as the figure that the deletion test compares the remaining
    // tiles with.
    m_buildingTiles = SqlCount(m_file, "SELECT count(*) FROM S1_TILESET WHERE GEOCLASS = 1");
  }
  // GoogleTest runs this even when an ASSERT has ended the test early, so the workers are stopped
  // in that case too.
  void TearDown() override { StopTilesetInfoWorkers(); }
  // Repeats the same request every 5 ms until the answer no longer has a "progress" member. After
  // 120 seconds it returns the last answer even if unfinished, so a stuck job shows up as failed
  // expectations in the caller and not as a hanging test.
  Answer PollUntilDone(uint32_t classId) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
      Answer a = TakeAnswer(GetTilesetInfoJson("city", classId, nullptr, false));
      if (!a.json.contains("progress") || std::chrono::steady_clock::now() > deadline) return a;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::filesystem::path m_file;
  int64_t m_buildingTiles = 0;
};

TEST_F(CityAnswers, InformationOfTheCity) {
  Answer sets = TakeAnswer(GetSetOfTilesetListJson("city"));
  ASSERT_EQ(sets.json["setOfTileset"].size(), 2u);
  EXPECT_EQ(sets.json["setOfTileset"][1]["type"], "ROAD");
  Answer classes = TakeAnswer(GetDataClassJson("city"));
  EXPECT_EQ(classes.json["items"].size(),
            static_cast<size_t>(SqlCount(m_file, "SELECT count(*) FROM NK_DATACLASS")));
  Answer materials = TakeAnswer(GetMaterialListJson("city", 1));
  EXPECT_EQ(materials.json["materialCount"], SqlCount(m_file, "SELECT count(*) FROM S1_MATERIAL"));
  // The groups sit beside members such as "Error" and "materialCount", so only objects that hold
  // "materials" are added up. The sum must equal the total, meaning that no material is lost or
  // listed in two groups.
  int64_t grouped = 0;
  for (const auto& [key, value] : materials.json.items())
    if (value.is_object() && value.contains("materials")) grouped += value["count"].get<int64_t>();
  EXPECT_EQ(grouped, materials.json["materialCount"]);
}

TEST_F(CityAnswers, StatisticsMatchTheDatabase) {
  TakeAnswer(GetTilesetInfoJson("city", kAllGeoClasses, nullptr, false));
  Answer all = PollUntilDone(kAllGeoClasses);
  EXPECT_EQ(all.json["geoClassCount"], 5);
  int64_t geos = 0, tiles = 0;
  for (const char* table : {"C_BUILDING", "C_TREE", "C_ROAD", "C_ROADMODEL", "C_POI"}) {
    const std::string t(table);
    geos += SqlCount(m_file, "SELECT count(*) FROM " + t + " WHERE MODEL IS NOT NULL");
    // count(DISTINCT) skips NULL, so coalesce turns a missing tile into -1 and all objects without
    // one count together as a single tile: tiles 7, 7, NULL, NULL give 2. The sum is taken per
    // table, so a tile used by two classes counts once for each.
    tiles += SqlCount(
        m_file, "SELECT count(DISTINCT coalesce(TILE, -1)) FROM " + t + " WHERE MODEL IS NOT NULL");
  }
  EXPECT_EQ(all.json["geoCount"], geos);
  EXPECT_EQ(all.json["tilesCount"], tiles);
  const auto& building = all.json["allDatas"][0];
  EXPECT_EQ(building["geoClassType"], "BUILDING");
  EXPECT_EQ(building["geosCount"], 40);
  EXPECT_TRUE(building.contains("releasedMaterials"));  // the city has compiled models
  // Entries are addressed by position: buildings first, trees second, in the order of the table
  // names above.
  const auto& trees = all.json["allDatas"][1];
  EXPECT_EQ(trees["glbDefCount"], 1);
  EXPECT_EQ(trees["glbRefCount"], 4 * trees["geosCount"].get<int>());  // four nodes per tree
}

TEST_F(CityAnswers, DeletingEveryBuildingKeepsTheTreeSound) {
  ObjectIdMultimap half, rest;
  // Odd ids go into the first round and even ids into the second, all under class id 1. The first
  // round therefore takes every second building and leaves its neighbours in place.
  for (int id = 1; id <= 40; ++id) (id % 2 ? half : rest).emplace(1, id);
  // The checks run after each round, so the tree must be sound while half of the buildings remain
  // as well as when none do.
  for (const ObjectIdMultimap* objects : {&half, &rest}) {
    Answer a = TakeAnswer(DeleteObjsInDB("city", objects));
    EXPECT_EQ(a.json["RemovedCount"], 20);
    // No building may point to a tile that has been removed. Rows with a NULL tile are left out,
    // as they point nowhere.
    EXPECT_EQ(SqlCount(m_file,
                       "SELECT count(*) FROM C_BUILDING WHERE TILE IS NOT NULL AND TILE "
                       "NOT IN (SELECT OBJID FROM S1_TILESET)"),
              0);
    // The same rule between tiles: a parent must exist, and a tile with a NULL parent is a root.
    EXPECT_EQ(SqlCount(m_file,
                       "SELECT count(*) FROM S1_TILESET WHERE PARENT IS NOT NULL AND "
                       "PARENT NOT IN (SELECT OBJID FROM S1_TILESET)"),
              0);
    // The trees' tiles are untouched.
    EXPECT_EQ(SqlCount(m_file,
                       "SELECT count(*) FROM C_TREE WHERE TILE NOT IN (SELECT OBJID "
                       "FROM S1_TILESET)"),
              0);
  }
  EXPECT_EQ(SqlCount(m_file, "SELECT count(*) FROM C_BUILDING"), 0);
  // Emptied tiles went (one level at a time), so far fewer building tiles are left.
  EXPECT_LT(SqlCount(m_file, "SELECT count(*) FROM S1_TILESET WHERE GEOCLASS = 1"),
            m_buildingTiles / 2);
}
}  // namespace
}  // namespace nktiles
