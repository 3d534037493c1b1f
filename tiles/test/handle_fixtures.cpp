// The fixtures of the handle tests (see HandleFixtures.h).
#include <string>

#include "HandleFixtures.h"
#include "nkcore/testkit/Fixtures.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkcore/testkit/RegistryBuilder.h"

namespace tilestest {

// Writes the databases the handle tests open and registers a data source name for each.
// WriteHandleFixtures creates every file in the given folder first and applies the registry last,
// so a registered name has its file behind it. FixtureRegion supplies bounding volumes around a
// point, turning degrees into the radians a region needs: longitude 120.1 with half 0.01 has its
// west edge at 120.09 degrees, written as 2.095966.
std::string FixtureRegion(double lon, double lat, double half, double top) {
  const double r = 3.14159265358979323846 / 180.0;
  return "{\"region\":[" + std::to_string((lon - half) * r) + "," +
         std::to_string((lat - half) * r) + "," + std::to_string((lon + half) * r) + "," +
         std::to_string((lat + half) * r) + ",0," + std::to_string(top) + "]}";
}

void WriteHandleFixtures(const std::filesystem::path& dir) {
  nktest::SmallTileset(dir / "small.nkd");
  nktest::SmallTileset(dir / "long.nkd");  // a file of its own: one file shares one connection
  nktest::SmallTileset(dir / "cjk.nkd");

  // Set 3 is declared but gets neither class nor tile, and set 9 gets a tile without a class being
  // declared for it.
  nktest::ModelDbBuilder m(dir / "multi.nkd");
  m.Set(2, "road", "道路", std::nullopt)
      .Set(3, "EMPTY", "空", std::nullopt)
      .Set(5, "LOTS", "许多", std::nullopt)
      .Set(9, "ODD", "怪", std::nullopt);
  m.Class(3, "ROAD", "道路线", 2).Class(4, "ROADMODEL", "路面模型", 2);
  nktest::TileSpec a{1, std::nullopt, 4, 100};
  a.bv = FixtureRegion(120.1, 30.25, 0.01, 40);
  nktest::TileSpec b{2, std::nullopt, 3, 100};
  b.bv = FixtureRegion(120.2, 30.35, 0.02, 80);
  m.Tile(2, a).Tile(2, b);
  // Nine tiles with the same box, told apart by their ids alone.
  for (int32_t id = 1; id <= 9; ++id) {
    nktest::TileSpec t{id, std::nullopt, std::nullopt, 1};
    t.bv = R"({"box":[0,0,0,1,0,0,0,1,0,0,0,1]})";
    m.Tile(5, t);
  }
  nktest::TileSpec odd{4, std::nullopt, 9, 1};
  odd.bv = FixtureRegion(121, 31, 0.5, 10);
  m.Tile(9, odd);
  m.Write();

  nktest::TileStoreBuilder(dir / "ro.nkd")
      .Meta("海港", {120, 121, 30, 31, 50, 0})
      .PutJson("tileset.json", kReadOnlyRoot)
      .Write();
  // Unlike "ro", this store has metadata with a zero extent and no root document.
  nktest::TileStoreBuilder(dir / "ro-bare.nkd").Meta("空港", {0, 0, 0, 0, 0, 0}).Write();

  nktest::RegistryBuilder()
      .DataSource("small", dir / "small.nkd")
      .DataSource("multi", dir / "multi.nkd")
      .DataSource("ro", dir / "ro.nkd")
      .DataSource("ro-bare", dir / "ro-bare.nkd")
      .DataSource(kLongName, dir / "long.nkd")
      .DataSource(kCjkName, dir / "cjk.nkd")
      .Apply();
}

}  // namespace tilestest
