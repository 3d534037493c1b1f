// The SmallTileset fixture (see Fixtures.h for its ids and counts).
#include <nlohmann/json.hpp>
#include <string>

#include "nkcore/testkit/DefaultTechniques.h"
#include "nkcore/testkit/Fixtures.h"
#include "nkcore/testkit/GltfModelBuilder.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkfcu/NkJson.h"

namespace nktest {
namespace {

// A region of about 100 m around (lon, lat), in radians as tilesets store it.
std::string Region(double lon, double lat, double half, double top) {
  const double r = 3.14159265358979323846 / 180.0;
  nlohmann::ordered_json bv;
  // The order is west, south, east, north, lowest and highest height. With lon 120.1 and half
  // 0.01, west is 120.09 degrees before conversion.
  bv["region"] = {(lon - half) * r, (lat - half) * r, (lon + half) * r, (lat + half) * r, 0, top};
  std::string text;
  NkWriteJson(bv, text);
  return text;
}

std::vector<uint8_t> BoxModel(double height) {
  return GltfModelBuilder()
      .LbhCenter({120.1, 30.25, 0})
      .Box("box", "wall", {10, 10, height}, {0, 0, height / 2})
      .Blob();
}

}  // namespace

// Tile 1 is the root, with children 2, 12 and 160; tile 2 holds 150 and 7, and tile 12 holds 14.
// Each parent is added before its children. The first argument 7 of the Tile calls is the set id,
// not the tile that also has id 7.
void SmallTileset(const std::filesystem::path& file) {
  ModelDbBuilder b(file);
  b.CoordSys(1, "WGS84 / Gauss 120E", 6378137, 298.257223563, 120, 5000000, 0, 1);
  b.DefaultTechniques();
  b.Texture({"brick", "brick.png", {0x89, 'P', 'N', 'G'}});
  b.Set(7, "CITY", "小城");
  const auto colored = nktest::ColoredMaterial(0.8, 0.7, 0.6);
  const auto textured = nktest::TexturedMaterial("brick");
  b.Material(7, {"wall", "nk_colored", colored.def, colored.def2, {}});
  b.Material(7, {"roof", "nk_textured", textured.def, textured.def2, {"brick"}});
  b.Block(7, 1, "box1", BoxModel(2));
  b.Class(5, "BUILDING", "建筑", 7, {{"HEIGHT", "高度", "基本信息", 3}});
  b.Class(6, "TREE", "树", 7);

  const double lon = 120.1, lat = 30.25;
  auto tile = [&](int32_t id, std::optional<int32_t> parent, std::optional<int32_t> cls,
                  double half) {
    TileSpec t{id, parent, cls};
    // Gives 5 for a half size of 0.005 and 2 for 0.002; the root replaces its value with 500
    // below.
    t.geometricError = half * 1000;
    t.bv = Region(lon, lat, half, 60);
    t.lastUpdate = 1700000000u + static_cast<uint32_t>(id);
    return t;
  };
  TileSpec root = tile(1, std::nullopt, 5, 0.01);
  root.geometricError = 500;
  root.add = true;
  root.lastUpdate = 0x5f1a2b3c;
  b.Tile(7, root);
  b.Tile(7, tile(2, 1, 5, 0.005));
  b.Tile(7, tile(160, 1, 5, 0.005));
  // The one tile without a class; no object is put on it, and it only leads to tile 14.
  b.Tile(7, tile(12, 1, std::nullopt, 0.005));
  b.Tile(7, tile(150, 2, 5, 0.002));
  TileSpec trees = tile(7, 2, 6, 0.002);
  trees.instanced = true;
  // The content region is tighter than the tile's own: half 0.001 and top 20 against 0.002 and 60.
  trees.contentBv = Region(lon, lat, 0.001, 20);
  b.Tile(7, trees);
  b.Tile(7, tile(14, 12, 5, 0.002));

  // Indexed by object id minus one, so objects 3 and 4 share tile 150 and object 6 lands on tile
  // 14.
  const int32_t tiles[] = {1, 2, 150, 150, 160, 14};
  for (int32_t i = 1; i <= 6; ++i) {
    ObjectSpec o{i, "B" + std::to_string(i), "", tiles[i - 1]};
    o.model = BoxModel(10.0 * i);
    o.compiled = BoxModel(10.0 * i);
    if (i == 2) o.simplified = BoxModel(5);
    if (i == 1) o.extent = std::array<double, 6>{120.0999, 30.2499, 120.1001, 30.2501, 0, 10};
    o.attrs["HEIGHT"] = 10.0 * i;
    b.Object(5, o);
  }
  // Id 1 is also used by a building; the two differ by class, 6 here and 5 there.
  ObjectSpec tree{1, "T1", "", 7};
  tree.model =
      GltfModelBuilder().BlockRef("trunk", "box1").Node("n1", {"trunk"}, {}, Vec3{1, 2, 0}).Blob();
  tree.compiled = tree.model;
  b.Object(6, tree);
  b.Log(1700000000, "small tileset");
  b.Write();
}

}  // namespace nktest
