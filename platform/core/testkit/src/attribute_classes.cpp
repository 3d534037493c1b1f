// The AttributeClasses fixture (see Fixtures.h for its ids and contents).
#include <nlohmann/json.hpp>
#include <tuple>

#include "nkcore/testkit/DefaultTechniques.h"
#include "nkcore/testkit/Fixtures.h"
#include "nkcore/testkit/GltfModelBuilder.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkfcu/NkJson.h"

namespace nktest {
namespace {

// Builds a square around 120.1, 30.25 reaching half degrees each way, so 0.01 spans longitudes
// 120.09 to 120.11. The corners are multiplied by r because tile volumes are in radians; the two
// heights, 0 and 100, stay unscaled.
std::string Region(double half) {
  const double r = 3.14159265358979323846 / 180.0;
  nlohmann::ordered_json bv;
  bv["region"] = {
      (120.1 - half) * r, (30.25 - half) * r, (120.1 + half) * r, (30.25 + half) * r, 0, 100};
  std::string text;
  NkWriteJson(bv, text);
  return text;
}

// Box offsets name the centre, so lifting it by h / 2 puts the base at height 0: h = 10 fills 0 to
// 10. Every model shares one centre, so the fixture's objects overlap.
std::vector<uint8_t> Box(double h) {
  return GltfModelBuilder()
      .LbhCenter({120.1, 30.25, 0})
      .Box("box", "wall", {10, 10, h}, {0, 0, h / 2})
      .Blob();
}

// Always attaches a 10 high box, whatever HEIGHT says; callers wanting no model must reset it.
ObjectSpec Obj(int32_t id, std::string name, int32_t tile) {
  ObjectSpec o;
  o.id = id;
  o.name = std::move(name);
  o.tile = tile;
  o.model = Box(10);
  return o;
}

}  // namespace

void AttributeClasses(const std::filesystem::path& file) {
  ModelDbBuilder b(file);
  b.CoordSys(1, "WGS84 / Gauss 120E", 6378137, 298.257223563, 120, 5000000, 0, 1);
  b.DefaultTechniques();
  b.Set(1, "CITY", "城市");
  const auto colored = nktest::ColoredMaterial(0.8, 0.8, 0.8);
  b.Material(1, {"wall", "nk_colored", colored.def, colored.def2, {}});
  b.Class(1, "BUILDING", "建筑", 1,
          {{"HEIGHT", "高度", "基本信息", 3},
           {"FLOORS", "层数", "基本信息", 2},
           {"USAGE", "用途", "基本信息", 4, 16},
           {"ADDRESS", "地址", "其他", 4, 64},
           {"BUILT", "建成时间", "其他", 5},
           {"PHOTO", "照片", "其他", 6}});
  b.Class(3, "ROAD", "道路", 1, {{"WIDTH", "宽度", "", 3}, {"LANES", "车道数", "", 2}});
  // registered sits behind edit and nullable in the aggregate, so it is set by name.
  FieldSpec note{"NOTE", "", "", 4, 32};
  note.registered = false;
  // The trailing 3 is the owner class, ROAD.
  b.Class(4, "ROADMODEL", "道路模型", 1, {note}, 3);
  b.Class(5, "POI", "兴趣点", std::nullopt,
          {{"TITLE", "名称", "", 4, 64}, {"KIND", "类别", "", 4, 16}}, std::nullopt, 1, 1);

  // Half sizes shrink from 0.01 to 0.005 to 0.002 down the chain, keeping each child's region
  // inside its parent's.
  TileSpec root{1, std::nullopt, 1};
  root.bv = Region(0.01);
  root.add = true;
  root.geometricError = 500;
  b.Tile(1, root);
  TileSpec road{2, 1, 3};
  road.bv = Region(0.005);
  b.Tile(1, road);
  TileSpec roadModels{3, 2, 4};
  roadModels.bv = Region(0.002);
  b.Tile(1, roadModels);

  ObjectSpec b1 = Obj(1, "B000001", 1);
  // Unlike the tile regions, extents are in degrees.
  b1.extent = std::array<double, 6>{120.0999, 30.2499, 120.1001, 30.2501, 0, 30};
  // The literal's type picks the Value alternative: 30.5 is held as a double, int64_t{10} as an
  // integer.
  b1.attrs = {{"HEIGHT", 30.5},
              {"FLOORS", int64_t{10}},
              {"USAGE", std::string("住宅")},
              {"ADDRESS", std::string("文三路 1 号")},
              {"BUILT", int64_t{946684800}},
              {"PHOTO", std::vector<uint8_t>{1, 2, 3}}};
  b.Object(1, b1);
  ObjectSpec b2 = Obj(2, "B000002", 1);
  b2.attrs = {{"HEIGHT", 12.0}, {"FLOORS", int64_t{4}}, {"USAGE", std::string("商业")}};
  b.Object(1, b2);
  ObjectSpec b3 = Obj(3, "B000003", 1);
  b3.attrs = {{"HEIGHT", 8.25}, {"FLOORS", int64_t{2}}};
  b.Object(1, b3);
  ObjectSpec r1 = Obj(1, "R0001", 2);
  r1.attrs = {{"WIDTH", 12.5}, {"LANES", int64_t{4}}};
  b.Object(3, r1);
  // An owner is written as class type, dot, object name, so "ROAD.R0001" points at r1 above.
  for (auto [id, name, owner] :
       {std::tuple{1, "R0001_0", "ROAD.R0001"}, std::tuple{2, "R0001_1", "ROAD.R0001"},
        std::tuple{3, "R9999_0", "ROAD.R9999"}}) {
    ObjectSpec m = Obj(id, name, 3);
    m.owner = owner;
    b.Object(4, m);
  }
  // Tile -1 means no tile.
  ObjectSpec p1 = Obj(1, "P00001", -1);
  p1.model.reset();
  p1.refModelName = "B000001";
  p1.refModelClass = "BUILDING";
  p1.attrs = {{"TITLE", std::string("图书馆")}, {"KIND", std::string("文化")}};
  b.Object(5, p1);
  ObjectSpec p2 = Obj(2, "P00002", -1);
  p2.model.reset();
  p2.attrs = {{"TITLE", std::string("公园")}};
  b.Object(5, p2);
  b.Log(1700000000, "attribute classes");
  b.Write();
}

}  // namespace nktest
