// nktest::SyntheticCity: the layout, models, textures and quadtrees of the synthetic city written
// through ModelDbBuilder (see SyntheticCity.h for the ids and counts).
#include <cstdio>
#include <ctime>

#include "city_internal.h"
#include "nkcore/testkit/DefaultTechniques.h"
#include "nkcore/testkit/ModelDbBuilder.h"

namespace nktest {
namespace {

using namespace nkcity;

// Writes the six numbers of a tile's region, angles in radians, as the JSON text of its bounding
// volume.
std::string Region(const std::array<double, 6>& r) {
  std::string out = "{\"region\":[";
  for (size_t i = 0; i < r.size(); ++i) {
    char buf[32];
    // 17 significant digits bring a double back unchanged, and the longest such text still fits
    // the buffer.
    std::snprintf(buf, sizeof buf, "%.17g", r[i]);
    out += (i ? "," : "") + std::string(buf);
  }
  return out + "]}";
}

// format must take exactly one int; text beyond 31 characters is cut. Points of interest and road
// halves refer to other objects by names built here, so both sides must use the same format:
// "B%06d" with 42 gives B000042.
std::string Named(const char* format, int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, n);
  return buf;
}

// Tiles of one class: the root has the class; other tiles have it when they hold objects.
void AddTiles(ModelDbBuilder& db, uint32_t setId, int32_t classId, const Quadtree& q,
              bool instanced, uint32_t now) {
  for (const CityTile& t : q.tiles) {
    TileSpec spec;
    spec.id = t.id;
    spec.parent = t.parent;
    // A tile that exists only as an ancestor of others gets no class, unless it is the root.
    if (!t.parent || t.hasObjects) spec.geoClass = classId;
    // The error falls to a quarter with each level: 500, 125, 31.25 and so on. Levels end at 12,
    // so the shift is at most 24 bits.
    spec.geometricError = 500.0 / static_cast<double>(1ll << (2 * t.level));
    spec.bv = Region(t.region);
    spec.add = true;
    spec.instanced = instanced;
    spec.lastUpdate = now;
    spec.centerLbh = Vec3{t.centerLon, t.centerLat, 0};
    db.Tile(setId, spec);
  }
}

// A linear search, run once per object, so the cost grows with the square of the object count. An
// id that was never placed gives -1.
int32_t TileOf(const Quadtree& q, int32_t objectId) {
  for (const auto& [id, tile] : q.objectTile)
    if (id == objectId) return tile;
  return -1;
}

// Returns west, south, east and north in degrees, unlike the tile regions, then the lowest and
// highest height. All four corners are converted because the local grid need not run parallel to
// the meridians.
std::array<double, 6> Extent(const Rect& box, double height, const LocalFrame& f) {
  // The start values lie outside any longitude or latitude, so the first corner replaces them.
  double w = 1e9, s = 1e9, e = -1e9, n = -1e9;
  for (double x : {box.x0, box.x1})
    for (double y : {box.y0, box.y1}) {
      double lon, lat;
      f.ToLonLat(x, y, lon, lat);
      w = std::min(w, lon);
      e = std::max(e, lon);
      s = std::min(s, lat);
      n = std::max(n, lat);
    }
  return {w, s, e, n, 0, height};
}

void Colored(ModelDbBuilder& db, uint32_t set, const char* name, double r, double g, double b) {
  nktest::MaterialTexts t = nktest::ColoredMaterial(r, g, b);
  db.Material(set, MaterialSpec{name, "nk_colored", t.def, t.def2, {}});
}

// The texture is named twice, inside the material texts and in the material's texture list, and
// the two must agree.
void Textured(ModelDbBuilder& db, uint32_t set, const std::string& name, const std::string& tex) {
  nktest::MaterialTexts t = nktest::TexturedMaterial(tex);
  db.Material(set, MaterialSpec{name, "nk_textured", t.def, t.def2, {tex}});
}

}  // namespace

// Fills the builder set by set and calls Write at the very end. Tiles are computed per class
// before its objects, since each object that has a tile looks it up in the finished quadtree.
void SyntheticCity(const std::filesystem::path& file, const CityOptions& o) {
  const Layout l = MakeLayout(o);
  const LocalFrame f(o.lon, o.lat);
  // One time stamp serves all tiles and the log entry, so two runs with equal options can still
  // differ in it.
  const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  // At least one facade is made, even when the options ask for none, so that "wall_0" exists.
  const int textures = o.textures < 1 ? 1 : o.textures;
  ModelDbBuilder db(file);
  // The two decimals are the semi-major axis in metres and the inverse flattening of the WGS 84
  // ellipsoid.
  db.CoordSys(1, "WGS84", 6378137.0, 298.257223563, 120, 5000000, 0, 1);
  db.DefaultTechniques();
  db.Set(1, "CITY", "合成城市", 1, "S1_");
  for (int k = 0; k < textures; ++k) {
    std::string name = "facade_" + std::to_string(k);
    TextureSpec t;
    t.name = name;
    t.imageName = name + ".png";
    t.image = FacadeImage(k);
    db.Texture(t);
    Textured(db, 1, "wall_" + std::to_string(k), name);
  }
  TextureSpec roof;
  roof.name = "roof";
  roof.imageName = "roof.png";
  roof.image = RoofImage(o.seed);
  db.Texture(roof);
  Textured(db, 1, "roof", "roof");
  // These names are the ones the window, crown and trunk primitives ask for.
  Colored(db, 1, "window", 0.35, 0.5, 0.7);
  Colored(db, 1, "tree_crown", 0.2, 0.55, 0.2);
  Colored(db, 1, "tree_trunk", 0.45, 0.3, 0.15);

  // Buildings: class 1 in set 1.
  const Rect root = l.city;
  // Every class uses the same root and depth, so the cells of different classes line up.
  const int levels = QuadtreeLevels(root);
  std::vector<Placed> placed;
  // Above 60 m a building counts as tall and moves one quadtree level up; one of exactly 60 m does
  // not.
  for (const Building& b : l.buildings)
    placed.push_back({b.id, b.footprint, b.height, b.height > 60});
  Quadtree buildings = BuildQuadtree(placed, root, levels, 1, f);
  db.Class(
      1, "BUILDING", "建筑", 1,
      {FieldSpec{"BLDNAME", "名称", "基本信息", 4, 64}, FieldSpec{"HEIGHT", "高度", "基本信息", 3},
       FieldSpec{"FLOORS", "层数", "基本信息", 2}, FieldSpec{"USAGE", "用途", "基本信息", 4, 16},
       FieldSpec{"ADDRESS", "地址", "其他", 4, 64}, FieldSpec{"BUILT", "建成时间", "其他", 5},
       FieldSpec{"PHOTO", "照片", "其他", 6}});
  AddTiles(db, 1, 1, buildings, false, now);
  for (const Building& b : l.buildings) {
    ModelBlobs m = BuildingModels(b, f, o);
    ObjectSpec spec;
    spec.id = b.id;
    spec.name = Named("B%06d", b.id);
    spec.tile = TileOf(buildings, b.id);
    // Only flagged buildings carry an extent of their own.
    if (b.storeExtent) spec.extent = Extent(b.footprint, b.height, f);
    spec.model = std::move(m.model);
    if (o.simplified) spec.simplified = std::move(m.simplified);
    if (o.compiled) spec.compiled = std::move(m.compiled);
    spec.attrs["BLDNAME"] = b.name;
    spec.attrs["HEIGHT"] = b.height;
    // The explicit int64_t selects the integer kind of attribute value.
    spec.attrs["FLOORS"] = int64_t{b.floors};
    spec.attrs["USAGE"] = b.usage;
    spec.attrs["ADDRESS"] = b.address;
    spec.attrs["BUILT"] = int64_t{b.built};
    spec.attrs["PHOTO"] = std::monostate{};
    db.Object(1, std::move(spec));
  }
  // Ids are handed out in the order of the tile list, so the last tile has the highest. The list
  // is never empty, because BuildQuadtree adds the root even for a class without objects.
  int32_t nextTile = buildings.tiles.back().id + 1;

  if (o.trees) {  // class 2: one object per city block, instanced tiles over block "tree"
    // The name must be the one TreeModel gives to BlockRef.
    db.Block(1, 1, "tree", TreeBlock(o.blobForm));
    std::vector<Placed> trees;
    // Object ids count from 1, so block index 0 becomes tree object 1.
    for (size_t i = 0; i < l.blocks.size(); ++i)
      trees.push_back({static_cast<int32_t>(i + 1), l.blocks[i], 12, false});
    Quadtree q = BuildQuadtree(trees, root, levels, nextTile, f);
    nextTile = q.tiles.back().id + 1;
    db.Class(2, "TREE", "树木", 1);
    AddTiles(db, 1, 2, q, true, now);
    for (const Placed& t : trees) {
      ObjectSpec spec;
      spec.id = t.objectId;
      spec.name = Named("T%06d", t.objectId);
      spec.tile = TileOf(q, t.objectId);
      spec.model = TreeModel(t.box, f, o.blobForm);
      db.Object(2, std::move(spec));
    }
  }

  if (o.pois) {  // class 5: points of interest that show the model of a building
    db.Class(5, "POI", "兴趣点", 1,
             {FieldSpec{"TITLE", "名称", "", 4, 64}, FieldSpec{"KIND", "类别", "", 4, 16}}, {}, {},
             1);
    static const char* const kKinds[] = {"商店", "餐厅", "银行", "车站"};
    // One point for every ten buildings, rounded down: 25 buildings give 2. Below ten the loop
    // does not run, so the remainder below never divides by zero.
    int n = o.buildings / 10;
    for (int i = 1; i <= n; ++i) {
      // The prime step scatters the points over the list. With 100 buildings, points 1 and 2 take
      // indices 19 and 38.
      const Building& b = l.buildings[static_cast<size_t>((i * 7919) % o.buildings)];
      ObjectSpec spec;
      spec.id = i;
      spec.name = Named("P%05d", i);
      // The point has neither model nor tile; it refers to the building by class and object name.
      spec.refModelName = Named("B%06d", b.id);
      spec.refModelClass = "BUILDING";
      spec.attrs["TITLE"] = "兴趣点" + std::to_string(i);
      spec.attrs["KIND"] = std::string(kKinds[i % 4]);
      db.Object(5, std::move(spec));
    }
  }

  if (o.roads) {  // set 2: roads (class 3) and their two halves (class 4, owned by class 3)
    db.Set(2, "ROAD", "道路", 1, "S2_");
    Colored(db, 2, "road", 0.3, 0.3, 0.32);
    db.Class(3, "ROAD", "道路", 2,
             {FieldSpec{"WIDTH", "宽度", "", 3}, FieldSpec{"LANES", "车道数", "", 2}});
    db.Class(4, "ROADMODEL", "道路模型", 2, {}, 3);
    std::vector<Placed> roads, halves;
    std::vector<Rect> halfRect;
    for (const Road& r : l.roads) {
      roads.push_back({r.id, r.strip, 1, false});
      Rect a = r.strip, b = r.strip;
      if (r.alongX) {
        // Both halves end at the middle of the road, so they meet without gap or overlap.
        a.x1 = b.x0 = r.strip.Cx();
      } else {
        a.y1 = b.y0 = r.strip.Cy();
      }
      for (const Rect& h : {a, b}) {
        // Ids run on across all roads, two per road, and index halfRect with an offset of one.
        halves.push_back({static_cast<int32_t>(halfRect.size() + 1), h, 1, false});
        halfRect.push_back(h);
      }
    }
    Quadtree qr = BuildQuadtree(roads, root, levels, 1, f);
    // Both road classes live in set 2, so the halves' tile ids continue after those of the roads.
    // The roads start again at 1 because set 1 numbers its tiles separately.
    Quadtree qh = BuildQuadtree(halves, root, levels, qr.tiles.back().id + 1, f);
    AddTiles(db, 2, 3, qr, false, now);
    AddTiles(db, 2, 4, qh, false, now);
    for (const Road& r : l.roads) {
      ObjectSpec spec;
      spec.id = r.id;
      spec.name = Named("R%04d", r.id);
      spec.tile = TileOf(qr, r.id);
      spec.model = RoadModel(r.strip, f, o.blobForm);
      spec.attrs["WIDTH"] = r.width;
      spec.attrs["LANES"] = int64_t{r.lanes};
      db.Object(3, std::move(spec));
      for (int k = 0; k < 2; ++k) {
        // Recomputes the id given in the loop above: road 3 has halves 5 and 6. This holds only
        // while road ids run 1, 2, 3 in the order of l.roads.
        int32_t id = 2 * (r.id - 1) + k + 1;
        ObjectSpec half;
        half.id = id;
        half.name = Named("R%04d", r.id) + "_" + std::to_string(k);
        // The owner is written as class name, dot, object name, for example ROAD.R0003.
        half.owner = "ROAD." + Named("R%04d", r.id);
        half.tile = TileOf(qh, id);
        half.model = RoadModel(halfRect[static_cast<size_t>(id - 1)], f, o.blobForm);
        db.Object(4, std::move(half));
      }
    }
  }
  db.Log(static_cast<int32_t>(now), "synthetic city " + std::to_string(o.buildings));
  db.Write();
}

}  // namespace nktest
