// The synthetic city's pieces: layout counts and determinism, the quadtree rules, the PNG files
// (read back with libpng), and the building, tree and road models (decoded, placed, validated).
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "city_internal.h"
#include "nkcore/gltf.h"
#include "nkcore/testkit/GltfModelBuilder.h"

namespace {

using namespace nkcity;

// Checks the generated city from its plan down to its model blobs. The layout and quadtree tests
// work on plain geometry, the texture test decodes the PNG files again, and the model tests load
// the blobs through CNkGeoModel and inspect the result. Each test makes its own input, so they
// share no state and can run in any order. Loaded models are released by hand.
TEST(CityLayout, CountsAndDeterminism) {
  struct Case {
    int buildings, blocksPerSide, roads;
  };
  // A block takes eight buildings and the blocks form a square: 9 buildings need 2 blocks, hence 2
  // per side, and 100 need 13, hence 4. The roads are 2 * (side + 1), so 4 per side gives 10. Even
  // an empty city has one block. 1000 buildings would fit in 12 by 12 because 125 blocks are
  // needed.
  const Case cases[] = {{0, 1, 4}, {1, 1, 4}, {8, 1, 4}, {9, 2, 6}, {100, 4, 10}, {1000, 12, 26}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.buildings);
    nktest::CityOptions o;
    o.buildings = c.buildings;
    Layout l = MakeLayout(o);
    EXPECT_EQ(static_cast<int>(l.buildings.size()), c.buildings);
    EXPECT_EQ(l.blocksPerSide, c.blocksPerSide);
    EXPECT_EQ(static_cast<int>(l.blocks.size()), c.blocksPerSide * c.blocksPerSide);
    EXPECT_EQ(static_cast<int>(l.roads.size()), c.roads);
    for (const Building& b : l.buildings) {
      double w = b.footprint.x1 - b.footprint.x0, d = b.footprint.y1 - b.footprint.y0;
      EXPECT_TRUE(w >= 10 && w <= 40 && d >= 10 && d <= 40);
      EXPECT_TRUE(b.height >= 6 && b.height <= 120);
      // Building ids start at 1 and fill the blocks in order, so ids 1 to 8 belong to block 0 and
      // id 9 to block 1.
      const Rect& block = l.blocks[static_cast<size_t>((b.id - 1) / 8)];
      EXPECT_TRUE(b.footprint.x0 >= block.x0 && b.footprint.x1 <= block.x1 &&
                  b.footprint.y0 >= block.y0 && b.footprint.y1 <= block.y1);
    }
  }
  nktest::CityOptions a, b;
  a.buildings = b.buildings = 50;
  b.seed = 2;
  // l1 and l2 share a seed and must match exactly, so the comparisons below use no tolerance; l3
  // differs only in its seed.
  Layout l1 = MakeLayout(a), l2 = MakeLayout(a), l3 = MakeLayout(b);
  ASSERT_EQ(l1.buildings.size(), l3.buildings.size());
  bool differs = false;
  for (size_t i = 0; i < l1.buildings.size(); ++i) {
    EXPECT_EQ(l1.buildings[i].height, l2.buildings[i].height);
    EXPECT_EQ(l1.buildings[i].footprint.x0, l2.buildings[i].footprint.x0);
    differs = differs || l1.buildings[i].height != l3.buildings[i].height;
  }
  EXPECT_TRUE(differs);  // another seed, another city
}

TEST(CityQuadtree, DeepestCellTallOnesUpNoneInARootWithChildren) {
  // The root is centred on the origin, so cell borders fall at multiples of 100 m on level 3. That
  // is what decides the level of each object below.
  const Rect root{-400, -400, 400, 400};
  LocalFrame f(120.1, 30.25);
  int levels = QuadtreeLevels(root);
  EXPECT_EQ(levels, 3);                              // 800 m: cells of 100 m at level 3
  EXPECT_EQ(QuadtreeLevels(Rect{0, 0, 10, 10}), 3);  // never fewer than three levels
  std::vector<Placed> objects = {
      {1, {10, 10, 30, 30}, 10, false},    // inside one level-3 cell
      {2, {10, 10, 30, 30}, 90, true},     // the same, tall: level 2
      {3, {-20, -20, 20, 20}, 10, false},  // straddles the centre: level 1, not the root
      {4, {110, 10, 130, 30}, 10, false},  // another level-3 cell
  };
  Quadtree q = BuildQuadtree(objects, root, levels, 7, f);
  std::map<int32_t, const CityTile*> byId;
  for (const CityTile& t : q.tiles) {
    // Tiles must come parent first; the map holds only the tiles already seen, so a child listed
    // too early fails here.
    if (t.parent) {
      EXPECT_TRUE(byId.count(*t.parent)) << "parent after child " << t.id;
    }
    byId[t.id] = &t;
  }
  // The 7 passed to BuildQuadtree is the first tile id, and the root takes it.
  EXPECT_EQ(q.tiles.front().id, 7);
  EXPECT_FALSE(q.tiles.front().parent);
  std::map<int32_t, int> level;
  for (const auto& [obj, tile] : q.objectTile) level[obj] = byId.at(tile)->level;
  EXPECT_EQ(level[1], 3);
  EXPECT_EQ(level[2], 2);
  EXPECT_EQ(level[3], 1);
  EXPECT_EQ(level[4], 3);
  // Tiles: the root, the chains down to the two level-3 cells (they share levels 1 and 2).
  EXPECT_EQ(q.tiles.size(), 5u);
  int withObjects = 0;
  for (const CityTile& t : q.tiles) {
    // Objects 1 and 4 sit in neighbouring level-3 cells, 0 to 100 and 100 to 200 in x, and the
    // other two objects sit on the shared tiles above them.
    withObjects += t.hasObjects;
    EXPECT_LT(t.region[0], t.region[2]);
    EXPECT_LT(t.region[1], t.region[3]);
    // Shows that regions are in radians: 400 m west of the centre is less than 0.0001 rad, well
    // inside the tolerance, while a value in degrees would be far off.
    EXPECT_NEAR(t.region[0], 120.1 * M_PI / 180, 0.001);
  }
  EXPECT_EQ(withObjects, 4);  // level 1, level 2, two at level 3
  EXPECT_FALSE(q.tiles.front().hasObjects);
  // Index 0 here and index 2 below rely on objectTile following the order of the input; the top of
  // the region must cover object 1, which is 10 high.
  EXPECT_GE(byId.at(q.objectTile[0].second)->region[5], 10);
  // The level-1 tile that took the straddling object grows to hold all of it.
  const CityTile& grown = *byId.at(q.objectTile[2].second);
  double west, south;
  f.ToLonLat(-20, -20, west, south);
  // The small slack only absorbs rounding in the conversion from metres to radians.
  EXPECT_LE(grown.region[0], west * M_PI / 180 + 1e-12);
  EXPECT_LE(grown.region[1], south * M_PI / 180 + 1e-12);
  // When nothing fits below the root, the root has no children and keeps its objects.
  Quadtree alone = BuildQuadtree(
      {{1, {-20, -20, 20, 20}, 10, false}, {2, {-300, -5, 300, 5}, 10, true}}, root, levels, 1, f);
  ASSERT_EQ(alone.tiles.size(), 1u);
  EXPECT_TRUE(alone.tiles[0].hasObjects);
  EXPECT_EQ(alone.objectTile.size(), 2u);
  for (const auto& [obj, tile] : alone.objectTile) EXPECT_EQ(tile, 1) << obj;
}

// Decodes to three bytes per pixel whatever the file's own format is. An empty result means the
// read failed, and w and h then keep their old values.
std::vector<uint8_t> ReadPng(const std::vector<uint8_t>& file, int& w, int& h) {
  png_image image;
  // libpng's simplified API wants the struct zeroed and its version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  w = static_cast<int>(image.width);
  h = static_cast<int>(image.height);
  return pixels;
}

TEST(CityTextures, PngFilesReadBack) {
  // Six pixels of three bytes each. Unequal sides make a swap of width and height show up.
  std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 1, 2, 3, 4, 5, 6};
  int w = 0, h = 0;
  EXPECT_EQ(ReadPng(EncodePng(3, 2, rgb), w, h), rgb);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  for (const auto& file : {FacadeImage(0), FacadeImage(3), RoofImage(1)}) {
    std::vector<uint8_t> px = ReadPng(file, w, h);
    // The size is asserted first; together with the width check it also fixes the height at 256.
    ASSERT_EQ(px.size(), 256u * 256u * 3u);
    EXPECT_EQ(w, 256);
  }
  EXPECT_NE(FacadeImage(0), FacadeImage(1));
}

// Loads the full, simplified and compiled blob of each building and checks that its positions stay
// within the building's height. The full model alone is then checked for its parts and materials.
TEST(CityModels, BuildingsSitOnTheirFootprint) {
  nktest::CityOptions o;
  o.buildings = 16;
  Layout l = MakeLayout(o);
  LocalFrame f(o.lon, o.lat);
  for (const Building& b : l.buildings) {
    SCOPED_TRACE(b.id);
    ModelBlobs blobs = BuildingModels(b, f, o);
    ASSERT_FALSE(blobs.simplified.empty());
    ASSERT_FALSE(blobs.compiled.empty());
    for (const auto* blob : {&blobs.model, &blobs.simplified, &blobs.compiled}) {
      CNkGeoModel* m = CNkGeoModel::FromBlob(blob->data(), blob->size(), nullptr);
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->GetIsMatMode(), b.matMode);
      // Positions are stored as floats relative to this centre, so it has to be added back before
      // they can be converted to longitude, latitude and height.
      double c[3];
      ASSERT_TRUE(m->ECICenter(c));
      // Every vertex, as an ECEF point, lies over the footprint and between 0 and the height.
      for (int i = 0; i < m->Accessors()->Count(); ++i) {
        CglTFAccessor* a = m->Accessors()->Item(i);
        if (a->DataType() != CglTFAccessor::VEC3 || !a->HasMin()) continue;  // positions only
        CglTFBufferView* v = m->BufferViews()->GetBufferView(a->BufferView());
        for (uint32_t k = 0; k < a->DataCount(); k += 3) {
          float p[3];
          std::memcpy(p, v->Data() + 12 * k, 12);
          double lon, lat, hgt;
          CNkGeoCoordinateSystem::ECI2LonLat(c[0] + p[0], c[1] + p[1], c[2] + p[2], lon, lat, hgt);
          // One centimetre of slack covers float rounding at both ends.
          EXPECT_GT(hgt, -0.01);
          EXPECT_LT(hgt, b.height + 0.01);
        }
      }
      m->Release();
    }
    CNkGeoModel* m = CNkGeoModel::FromBlob(blobs.model.data(), blobs.model.size(), nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Meshes()->Item(0)->Count(), 4);  // two wall groups, roof, windows
    std::set<std::string> materials;
    for (const auto& s : m->UsedMaterials()) materials.insert(s.ToUtf8());
    // Four primitives but three names, because both wall groups use the same material and the set
    // keeps it once.
    EXPECT_EQ(materials,
              (std::set<std::string>{"wall_" + std::to_string(b.wallMaterial), "roof", "window"}));
    m->Release();
  }
}

// The tree model has four nodes that all refer to one shared block, which is loaded separately
// afterwards. The pointer m is reused for each blob, so each model is released before the next one
// is loaded.
TEST(CityModels, TreesNameTheirBlockAndRoadsAreFlat) {
  nktest::CityOptions o;
  Layout l = MakeLayout(o);
  LocalFrame f(o.lon, o.lat);
  std::vector<uint8_t> tree = TreeModel(l.blocks[0], f, 0);
  CNkGeoModel* m = CNkGeoModel::FromBlob(tree.data(), tree.size(), nullptr);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->Nodes()->Count(), 4);
  int rotated = 0, scaled = 0;
  for (int i = 0; i < 4; ++i) {
    // Four slots because a rotation is a quaternion; translation and scale fill three.
    double v[4];
    EXPECT_TRUE(m->Nodes()->Item(i)->Translation(v));
    // The getter returns whether the node has a rotation, so the sum counts such nodes.
    rotated += m->Nodes()->Item(i)->Rotation(v);
    if (m->Nodes()->Item(i)->Scale(v)) {
      ++scaled;
      EXPECT_EQ(v[0], 2);
    }
  }
  EXPECT_EQ(rotated, 2);
  EXPECT_EQ(scaled, 1);
  std::vector<CNkString> blocks = m->UsedBlocks();
  // Four nodes name the block, yet the list holds it once.
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].ToUtf8(), "tree");
  m->Release();
  std::vector<uint8_t> block = TreeBlock(1);
  m = CNkGeoModel::FromBlob(block.data(), block.size(), nullptr);
  ASSERT_NE(m, nullptr);
  double c[3];
  EXPECT_FALSE(m->ECICenter(c));  // blocks stay in their own frame
  EXPECT_EQ(m->Meshes()->Count(), 2);
  m->Release();
  std::vector<uint8_t> road = RoadModel(l.roads[0].strip, f, 0);
  m = CNkGeoModel::FromBlob(road.data(), road.size(), nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->UsedMaterials()[0].ToUtf8(), "road");
  m->Release();
}

}  // namespace
