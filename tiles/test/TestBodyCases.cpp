// Tile bodies built from small hand-made databases: the b3dm batch table and feature table of
// known rows, the i3dm feature table layout (offsets, scales, normals, URIs), block glbs, and
// the answers to bad input (empty tiles, broken models, missing materials and textures, meshes
// without a block).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "BodyTestKit.h"
#include "b3dm/B3dmBody.h"
#include "glb/GlbLayout.h"
#include "i3dm/I3dmBody.h"
#include "nkcore/testkit/DefaultTechniques.h"
#include "nkcore/testkit/GltfModelBuilder.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkGeoCoordSys.h"
#include "nkfcu/NkJson.h"

namespace {

using bodytest::Json;
using nktest::GltfModelBuilder;
using nktest::Vec3;

// The pointer exists only so that the registration runs during static initialisation, before the
// tests start. googletest owns the environment and deletes it.
const auto* const kInstall =
    ::testing::AddGlobalTestEnvironment(new bodytest::InstallEnvironment(true));

// The copy goes through memcpy because the offset need not be aligned for a u32. The word is read
// in host byte order and nothing checks the range, so at + 4 must lie within the body.
uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// As with Word, the caller guarantees that at + n lies within the body.
std::string Text(const std::vector<uint8_t>& b, size_t at, size_t n) {
  return std::string(reinterpret_cast<const char*>(b.data() + at), n);
}

std::vector<uint8_t> House(const std::string& material) {
  return GltfModelBuilder()
      .EciCenter({-2521000, 4649000, 3194000})
      .Box("h", material, {10, 10, 10}, {0, 0, 5})
      .Node("n", {"h"})
      .Blob();
}

// One node per entry of at, all sharing the mesh "crown", whose block reference decides the URI of
// the i3dm. scales may be shorter than at: nodes past its end get no scale, so {} leaves every
// tree unscaled.
std::vector<uint8_t> Trees(const std::vector<Vec3>& at, std::vector<std::optional<Vec3>> scales,
                           const std::string& block = "pine") {
  // Stored around the tile centre (120.01, 30.25, 0): the translations stay as given.
  double c[3];
  // The longitude, latitude and height must equal centerLbh of the tiles in Town. With another
  // centre the instance translations would no longer stay as given.
  CNkGeoCoordinateSystem::LonLat2ECI(120.01, 30.25, 0, c[0], c[1], c[2]);
  GltfModelBuilder b;
  b.EciCenter({c[0], c[1], c[2]});
  b.Box("crown", "Wall", {2, 2, 6}, {0, 0, 3}).BlockRef("crown", block);
  for (size_t i = 0; i < at.size(); ++i)
    b.Node("t" + std::to_string(i), {"crown"}, {}, at[i], std::nullopt,
           i < scales.size() ? scales[i] : std::nullopt);
  return b.Blob();
}

// Set 4 "TOWN" (class 12 HOUSE, class 9 TREE); tiles:
//   42: houses 5, 9, 20 (owner "ROAD.R1" on 9)     43: no rows      44: a broken model only
//   45: a house of a missing material               46: a house whose texture is missing
//   17: instanced, three trees (one row)            18: instanced, one scaled (2,2,2)
//   19: instanced, one scaled (1,2,1)               20: instanced, a mesh without block
//   21: instanced, only a row without model         22: instanced, block "nkinbuilt_tree"
struct Town {
  std::filesystem::path file;
  CNkRef<CNkDataset> dataset;
  CNkRef<CNkSetOfTileset> set;
  Town() {
    // The database is written once per process, by the first Town; later ones only open it again.
    // A test that changed a row would therefore change it for the tests after it.
    static const std::filesystem::path made = [] {
      std::filesystem::path f = bodytest::Folder("town") / "town.nkd";
      nktest::ModelDbBuilder b(f);
      b.CoordSys(1, "WGS84 GK", 6378137, 298.257223563, 120, 5000000, 0, 1).DefaultTechniques();
      b.Set(4, "TOWN", "town");
      const auto colored = nktest::ColoredMaterial(1, 0, 0);
      const auto textured = nktest::TexturedMaterial("gone");
      b.Material(4, {"Wall", "nk_colored", colored.def, colored.def2, {}});
      // The texture "gone" is named here but never added to the database, which is what makes tile
      // 46 fail.
      b.Material(4, {"Patchy", "nk_textured", textured.def, textured.def2, {"gone"}});
      b.Class(12, "HOUSE", "house", 4u).Class(9, "TREE", "tree", 4u);
      auto tile = [&](int32_t id, int32_t cls, bool instanced) {
        nktest::TileSpec t;
        t.id = id;
        t.geoClass = cls;
        t.instanced = instanced;
        t.bv = R"({"region":[2.0943,0.5279,2.0945,0.5281,0,100]})";
        t.centerLbh = {120.01, 30.25, 0};
        b.Tile(4, t);
      };
      for (int id : {42, 43, 44, 45, 46}) tile(id, 12, false);
      for (int id : {17, 18, 19, 20, 21, 22}) tile(id, 9, true);
      b.Object(12, {.id = 5, .name = "H5", .tile = 42, .model = House("Wall")});
      b.Object(12, {.id = 9, .name = "H9", .owner = "ROAD.R1", .tile = 42, .model = House("Wall")});
      // The lower-case "wall" is deliberate: only "Wall" is defined, yet this row must appear in
      // the batch table of tile 42, so material names are matched without regard to case.
      b.Object(12, {.id = 20, .name = "H20", .tile = 42, .model = House("wall")});
      // The magic and version 2, cut off before the length word that completes a 12-byte glb
      // header, so the model cannot decode.
      b.Object(12, {.id = 30,
                    .name = "broken",
                    .tile = 44,
                    .model = std::vector<uint8_t>{'g', 'l', 'T', 'F', 2, 0, 0, 0}});
      b.Object(12, {.id = 31, .name = "H31", .tile = 45, .model = House("nosuch")});
      b.Object(12, {.id = 32, .name = "H32", .tile = 46, .model = House("Patchy")});
      b.Object(9, {.id = 1,
                   .name = "T1",
                   .tile = 17,
                   .model = Trees({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {})});
      b.Object(9, {.id = 2,
                   .name = "T2",
                   .tile = 18,
                   .model = Trees({{1, 0, 0}, {2, 0, 0}}, {std::nullopt, Vec3{2, 2, 2}})});
      b.Object(9, {.id = 3,
                   .name = "T3",
                   .tile = 19,
                   .model = Trees({{1, 0, 0}, {2, 0, 0}}, {std::nullopt, Vec3{1, 2, 1}})});
      // No BlockRef here, unlike in Trees: an instanced tile then has no block to point its URI
      // at.
      b.Object(9, {.id = 4,
                   .name = "T4",
                   .tile = 20,
                   .model = GltfModelBuilder()
                                .Box("m", "Wall", {1, 1, 1}, {0, 0, 0})
                                .Node("n", {"m"}, {}, Vec3{0, 0, 0})
                                .Blob()});
      b.Object(9, {.id = 5, .name = "T5", .tile = 21});
      b.Object(
          9,
          {.id = 6, .name = "T6", .tile = 22, .model = Trees({{1, 1, 1}}, {}, "nkinbuilt_tree")});
      b.Block(4, 7, "pine",
              GltfModelBuilder().Box("c", "Wall", {2, 2, 6}, {0, 0, 3}).Node("n", {"c"}).Blob());
      // Three bytes that are no glTF. The row itself can still be found by name; only building its
      // glb fails.
      b.Block(4, 8, "hollow", std::vector<uint8_t>{1, 2, 3});
      b.Write();
      return f;
    }();
    dataset = bodytest::OpenDataset("town", made);
    set = bodytest::OpenSet(dataset.get(), 4);
  }
  struct Built {
    std::vector<uint8_t> body;
    std::string error;
  };
  // Builds one tile and returns a copy of its body, or an empty body and the error text. Instanced
  // tiles go through the same call and come back as i3dm. The tile's reference is handed over by
  // release(), so the tile must not be used after the call.
  Built Build(uint32_t tileId, uint32_t version = 512, bool draco = false, int level = 3) {
    CNkRef<CNkTile> tile = bodytest::OpenTile(set.get(), tileId);
    EXPECT_TRUE(tile) << tileId;
    // Starts at a value other than 0 so that the check below proves a failed build sets the length
    // to 0 itself.
    uint32_t len = 99;
    NkErrorHandle err = 0;
    uint8_t* p = nktiles::BuildB3dmTile(tile.release(), level, version, draco, false, true, nullptr,
                                        &len, &err);
    Built out;
    if (p != nullptr) out.body.assign(p, p + len);
    if (p == nullptr) {
      EXPECT_EQ(len, 0u);
    }
    nkFreeMem(p);
    // The text has to be taken before CloseError, which ends the use of the handle.
    out.error = bodytest::Describe(err);
    NkErrorUtils::CloseError(err);
    return out;
  }
};

TEST(BodyCases, B3dmTablesOfKnownRows) {
  Town town;
  for (int level : {3, 2}) {
    SCOPED_TRACE(level);
    const auto built = town.Build(42, 512, false, level);
    const std::vector<uint8_t>& b = built.body;
    ASSERT_FALSE(b.empty()) << built.error;
    EXPECT_EQ(Text(b, 0, 4), "b3dm");
    EXPECT_EQ(Word(b, 4), 1u);
    EXPECT_EQ(Word(b, 8), b.size());
    // Words 12 and 20 of the 28-byte header are the lengths of the feature table JSON and the
    // batch table JSON, padding included.
    const uint32_t fj = Word(b, 12), bj = Word(b, 20);
    // An ID joins class and row, so row 5 of class 12 gives "12_5". The dot of the owner "ROAD.R1"
    // becomes an underscore, and rows without an owner still get an empty string, keeping all
    // three arrays at one entry per row.
    const std::string batch =
        R"({"ID":["12_5","12_9","12_20"],"NAME":["H5","H9","H20"],"OWNER":["","ROAD_R1",""]})";
    if (level == 3) {
      EXPECT_EQ(fj, 20u);  // {"BATCH_LENGTH":3} is 18 bytes, two spaces follow
      EXPECT_EQ(Text(b, 28, 20), "{\"BATCH_LENGTH\":3}  ");
    } else {
      EXPECT_EQ(fj, 0u);  // the batch table follows the 28-byte header directly
    }
    // The batch text has 81 bytes and is padded to 84, so the glb starts at 28 + 20 + 84 = 132 on
    // level 3 and at 28 + 0 + 84 = 112 on level 2, on a multiple of 4 both times.
    EXPECT_EQ(bj, nktiles::PaddedTo4(batch.size()));
    EXPECT_EQ(Text(b, 28 + fj, batch.size()), batch);
    EXPECT_EQ(Text(b, 28 + fj + bj, 4), "glTF");
  }
}

TEST(BodyCases, BadInputAnswersItsError) {
  Town town;
  struct Case {
    uint32_t tile;
    const char* error;
  };
  // Each text is the error code, a space and the message, compared whole. A missing material or
  // texture fails the entire tile, while a model that does not decode is passed over and leaves
  // the tile as empty as one without rows.
  const Case cases[] = {
      {43, "16 Tile 4_12_43_0为空"},  // no row at all
      {44, "16 Tile 4_12_44_0为空"},  // the only row's model does not decode: no model
      {45, "2 获取材质'nosuch'失败：未发现材质 nosuch"},
      {46, "2 未发现纹理 gone"},
      {20, "5 Tile 4_9_20_0_4为无效的引用模式"},
      {21, "16 Tile 4_9_21_0为空(模型为空)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tile);
    const auto built = town.Build(c.tile);
    EXPECT_TRUE(built.body.empty());
    EXPECT_EQ(built.error, c.error);
  }
  // A block row whose model does not decode.
  CNkRef<CNkGeoBlockTable> blocks(town.set->GeoBlockTable());
  CNkRef<CNkGeoBlockRow> hollow(blocks->GetGeoRowByName(u"hollow"));
  ASSERT_TRUE(hollow);
  uint32_t len = 5;
  NkErrorHandle err = 0;
  EXPECT_EQ(
      nktiles::BuildBlockGlb(blocks.get(), hollow.get(), 512, false, false, nullptr, &len, &err),
      nullptr);
  EXPECT_EQ(len, 0u);
  // rfind with position 0 tests for a prefix: only the first line is fixed, and what follows the
  // line break may vary.
  EXPECT_EQ(bodytest::Describe(err).rfind(
                "5 申请的glTF无效(Table:S4_BLOCK, BLKNAME:hollow, BLKID:8)\n", 0),
            0u)
      << bodytest::Describe(err);
  NkErrorUtils::CloseError(err);
}

struct I3dm {
  Json feature, batch;
  std::vector<uint8_t> binary;
  std::string uri;
  uint32_t fb = 0, bj = 0;
};
// Splits an i3dm in file order: 32-byte header, feature JSON, feature binary, batch JSON, then the
// URI up to the end of the body.
I3dm ReadI3dm(const std::vector<uint8_t>& b) {
  I3dm out;
  EXPECT_EQ(Text(b, 0, 4), "i3dm");
  EXPECT_EQ(Word(b, 4), 1u);
  EXPECT_EQ(Word(b, 8), b.size());
  EXPECT_EQ(Word(b, 24), 0u);
  // Format 0 in the last header word says that the body ends in a URI and not in an embedded glb.
  EXPECT_EQ(Word(b, 28), 0u);
  const uint32_t fj = Word(b, 12);
  out.fb = Word(b, 16);
  out.bj = Word(b, 20);
  EXPECT_EQ(fj % 4, 0u);
  // The feature binary alone need not end on a multiple of 4; the padding of the batch JSON makes
  // up for it.
  EXPECT_EQ((out.fb + out.bj) % 4, 0u);
  std::string err;
  EXPECT_TRUE(NkParseJson(Text(b, 32, fj), out.feature, err)) << err;
  out.binary.assign(b.begin() + 32 + fj, b.begin() + 32 + fj + out.fb);
  EXPECT_TRUE(NkParseJson(Text(b, 32 + fj + out.fb, out.bj), out.batch, err)) << err;
  out.uri = Text(b, 32 + fj + out.fb + out.bj, b.size() - 32 - fj - out.fb - out.bj);
  return out;
}

TEST(BodyCases, I3dmLayoutScalesAndUris) {
  Town town;
  {
    const I3dm t = ReadI3dm(town.Build(17).body);
    EXPECT_EQ(t.feature["INSTANCES_LENGTH"], 3);
    EXPECT_FALSE(t.feature.contains("SCALE"));
    EXPECT_FALSE(t.feature.contains("SCALE_NON_UNIFORM"));
    // Position, NORMAL_UP and NORMAL_RIGHT take 12 bytes each per instance, one array after the
    // other: 3 * 36 = 108. Three u16 batch ids then bring the binary to 114 bytes.
    EXPECT_EQ(t.feature["BATCH_ID"]["byteOffset"], 108);
    EXPECT_EQ(t.fb, 114u);
    EXPECT_EQ((114 + t.bj) % 4, 0u);
    // All three trees come from one row, so its ID repeats, while the batch ids below still count
    // the instances.
    EXPECT_EQ(t.batch["ID"], Json::parse(R"(["9_1","9_1","9_1"])"));
    EXPECT_EQ(t.uri, "../../blk/4_pine_n.glb");
    std::vector<uint16_t> ids(3);
    std::memcpy(ids.data(), t.binary.data() + 108, 6);
    EXPECT_EQ(ids, (std::vector<uint16_t>{0, 1, 2}));
    // Without rotation NORMAL_UP points to grid north and NORMAL_RIGHT to grid east: both unit
    // vectors, nearly orthogonal (grid convergence), and orthogonal to the local vertical.
    float up[3], right[3];
    // Only the first instance is looked at: the up vectors start after three positions at 36, the
    // right vectors after those at 72.
    std::memcpy(up, t.binary.data() + 36, 12);
    std::memcpy(right, t.binary.data() + 72, 12);
    const double dot = up[0] * right[0] + up[1] * right[1] + up[2] * right[2];
    EXPECT_NEAR(std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]), 1, 1e-6);
    EXPECT_NEAR(dot, 0, 1e-3);
    // True north and east at (120.01, 30.25) in the Earth-fixed frame, within the grid
    // convergence of 0.005 degrees.
    const double lat = 30.25 * M_PI / 180, lon = 120.01 * M_PI / 180;
    const double north[3] = {-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon),
                             std::cos(lat)};
    const double east[3] = {-std::sin(lon), std::cos(lon), 0};
    // A cosine of 0.99999 allows about 0.26 degrees, well above the convergence of 0.01 *
    // sin(30.25), about 0.005 degrees.
    EXPECT_GT(up[0] * north[0] + up[1] * north[1] + up[2] * north[2], 0.99999);
    EXPECT_GT(right[0] * east[0] + right[1] * east[1] + right[2] * east[2], 0.99999);
  }
  struct Case {
    uint32_t tile;
    const char* member;
    int floats;
  };
  for (Case c : {Case{18, "SCALE", 1}, Case{19, "SCALE_NON_UNIFORM", 3}}) {
    SCOPED_TRACE(c.member);
    const I3dm t = ReadI3dm(town.Build(c.tile).body);
    ASSERT_TRUE(t.feature.contains(c.member));
    // Two instances of 36 bytes put the scales at 72. With one float each the batch ids follow at
    // 80, with three at 96.
    EXPECT_EQ(t.feature[c.member]["byteOffset"], 72);
    std::vector<float> s(static_cast<size_t>(2 * c.floats));
    std::memcpy(s.data(), t.binary.data() + 72, s.size() * 4);
    // The unscaled first tree gets an explicit 1 or 1,1,1: once one instance is scaled, the array
    // covers every instance.
    const std::vector<float> expect =
        c.floats == 1 ? std::vector<float>{1, 2} : std::vector<float>{1, 1, 1, 1, 2, 1};
    EXPECT_EQ(s, expect);
    EXPECT_EQ(t.feature["BATCH_ID"]["byteOffset"], 72 + 8 * c.floats);
  }
  // The block's file name follows the variant: _n for 512, _r for 512 with Draco, no suffix for
  // 256. The inbuilt tree has neither set number nor suffix, with or without Draco.
  EXPECT_EQ(ReadI3dm(town.Build(17, 512, true).body).uri, "../../blk/4_pine_r.glb");
  EXPECT_EQ(ReadI3dm(town.Build(17, 256).body).uri, "../../blk/4_pine.glb");
  for (bool draco : {false, true})
    EXPECT_EQ(ReadI3dm(town.Build(22, 512, draco).body).uri, "../../blk/nkinbuilt_tree.glb");
}

TEST(BodyCases, BlockGlbStaysInItsFrame) {
  Town town;
  CNkRef<CNkGeoBlockTable> blocks(town.set->GeoBlockTable());
  CNkRef<CNkGeoBlockRow> pine(blocks->GetGeoRowByName(u"pine"));
  ASSERT_TRUE(pine);
  // 300 stands for any version that is neither of the two usual ones.
  for (int version : {512, 256, 300}) {
    SCOPED_TRACE(version);
    uint32_t len = 0;
    NkErrorHandle err = 0;
    // Draco is asked for on every version, but the glTF 1.0 results must list KHR_binary_glTF
    // alone. The table and row are only lent to the call, so the loop can use them again.
    uint8_t* glb =
        nktiles::BuildBlockGlb(blocks.get(), pine.get(), version, true, false, nullptr, &len, &err);
    ASSERT_NE(glb, nullptr) << bodytest::Describe(err);
    std::vector<uint8_t> b(glb, glb + len);
    nkFreeMem(glb);
    EXPECT_EQ(Word(b, 4), version == 512 ? 2u : 1u);  // anything but 512 is glTF 1.0
    Json j;
    std::string e;
    // The JSON starts at byte 20 with its length at 12 in both glb versions, so one read serves
    // both.
    ASSERT_TRUE(NkParseJson(Text(b, 20, Word(b, 12)), j, e)) << e;
    EXPECT_EQ(j["extensionsUsed"].dump().find("CESIUM_RTC"), std::string::npos);
    EXPECT_FALSE(j.contains("extensions") && j["extensions"].contains("CESIUM_RTC"));
    if (version == 512) {
      EXPECT_EQ(j["extensionsRequired"],
                Json::parse(R"(["KHR_techniques_webgl","KHR_draco_mesh_compression"])"));
      // The numbers given to CoordSys when Town was built, in the same order.
      EXPECT_EQ(j["extensions"]["Norka"]["CS"],
                Json::parse("[6378137,298.257223563,120,5000000,0,1]"));
    } else {
      EXPECT_EQ(j["scene"], "defaultScene");
      EXPECT_EQ(j["asset"]["profile"]["version"], "1.0.2");
      EXPECT_EQ(j["extensionsUsed"], Json::parse(R"(["KHR_binary_glTF"])"));
    }
  }
}

}  // namespace
