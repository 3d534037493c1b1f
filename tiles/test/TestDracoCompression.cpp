// Draco compression of tile models: the settings of "norka.ini", the type and kind codes handed
// to the encoder, which primitives are compressed, and what a decoder reads back from the
// rewritten model.
#include <draco/compression/decode.h>
#include <gtest/gtest.h>

#include <fstream>

#include "BodyTestKit.h"
#include "draco/DracoCompression.h"
#include "nkcore/testkit/GltfModelBuilder.h"

namespace {

using bodytest::Json;
using nktest::GltfModelBuilder;

// Models built in memory go straight into the Draco functions, and the results are checked either
// as returned values or by running the rewritten buffer view through the Draco library's own
// decoder. The environment registered here, before the tests start, sets up the install folder.
// The settings test writes its file into that folder and deletes it at the end, so tests that run
// after it don't inherit its values.
const auto* const kInstall =
    ::testing::AddGlobalTestEnvironment(new bodytest::InstallEnvironment(true));

TEST(DracoCompression, SettingsFromNorkaIni) {
  struct Case {
    const char* ini;  // nullptr: no file
    // Order of the values: POSITION, UV, NORMAL, SPEED.
    uint32_t expect[4];
  };
  // Values above the range fall back to the default one key at a time: POSITION=30 gives 15 and
  // SPEED=10 gives 7, while UV=0 beside them is kept. 29 and 9 still pass. Text and negative
  // numbers end as 0, not as the default.
  const Case cases[] = {
      {nullptr, {15, 12, 10, 7}},
      {"[DRACO]\nSPEED=10\nPOSITION=30\nUV=0\n", {15, 0, 10, 7}},
      {"[DRACO]\nPOSITION=29\nUV=abc\nNORMAL=-3\nSPEED=9\n", {29, 0, 0, 9}},
      {"[OTHER]\nPOSITION=11\n", {15, 12, 10, 7}},
  };
  const std::filesystem::path ini = bodytest::InstallRoot() / "norka.ini";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini ? c.ini : "(no file)");
    std::filesystem::remove(ini);
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the settings are read.
    if (c.ini) std::ofstream(ini) << c.ini;
    // 99 is in no expected row, so an output left unwritten fails the comparison.
    uint32_t v[4] = {99, 99, 99, 99};
    nktiles::ReadDracoSettings(&v[0], &v[1], &v[2], &v[3], 1234);
    EXPECT_EQ(std::vector<uint32_t>(v, v + 4), std::vector<uint32_t>(c.expect, c.expect + 4));
  }
  std::filesystem::remove(ini);
}

TEST(DracoCompression, TypeAndKindCodes) {
  GltfModelBuilder b;
  b.Box("m", "wall", {1, 1, 1}, {0, 0, 0})
      .Attribute("m", 0, "TEXCOORD_1", 5121, 1, std::vector<double>(48, 7))
      .Attribute("m", 0, "_BATCHID", 5123, 0, std::vector<double>(24, 3))
      .Attribute("m", 0, "SIGNED", 5120, 0, std::vector<double>(24, -2))
      .Node("n", {"m"});
  CNkRef<CNkGeoModel> model(b.Model());
  CglTFPrimitive* prim = model->Meshes()->Item(0)->Item(0);
  // The primitive's material name leads to technique t, whose attribute list the cases below vary.
  const Json materials = Json::parse(R"({"wall":{"technique":"t"}})");
  struct Case {
    const char* what;
    const char* technique;
    // One code per attribute, in the order of the types listed below: 1 position, 3 normal, 2
    // texture coordinate, 4 generic.
    std::vector<int> kinds;
  };
  const Case cases[] = {
      {"nothing built", R"({"t":{"attributes":{"a":{"semantic":"NORMAL"}}}})", {1, 3, 2, 2, 4, 4}},
      {"a built normal makes normal and texture coordinates generic",
       R"({"t":{"attributes":{"a":{"semantic":"normal","isNkBuilded":true}}}})",
       {1, 4, 4, 4, 4, 4}},
      {"a built texture coordinate makes every texture coordinate generic",
       R"({"t":{"attributes":{"a":{"semantic":"TEXCOORD_1","isNkBuilded":true}}}})",
       {1, 3, 4, 4, 4, 4}},
      {"isNkBuilded must be the boolean true",
       R"({"t":{"attributes":{"a":{"semantic":"NORMAL","isNkBuilded":1}}}})",
       {1, 3, 2, 2, 4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Json techniques = Json::parse(c.technique);
    // In a type code the high hex digit is the component type and the low one the component count:
    // float VEC3 is 0x13, ubyte VEC2 is 0x62.
    nktiles::DracoAttributes attrs;
    ASSERT_TRUE(nktiles::CollectPrimitiveAttributes(
        prim, &materials, &techniques, model->Accessors(), model->BufferViews(), attrs));
    EXPECT_EQ(attrs.kinds, c.kinds);
    // POSITION, NORMAL (float VEC3), TEXCOORD_0 (float VEC2), TEXCOORD_1 (ubyte VEC2),
    // _BATCHID (ushort), SIGNED (byte, which keeps its sign)
    EXPECT_EQ(attrs.types, (std::vector<int>{0x13, 0x13, 0x12, 0x62, 0x51, 0x71}));
    EXPECT_EQ(attrs.vertexCount, 24u);
  }
}

struct Decoded {
  uint32_t points = 0, faces = 0;
  int attributes = 0;
};

// A missing view and a failed decode both come back as zeros, so either one shows up as 0 points
// against the expected 24.
Decoded Decode(CNkGeoModel* model, const CglTFPrimitive* prim) {
  const CglTFBufferView* v = model->BufferViews()->GetBufferView(prim->DracoBufferView());
  if (v == nullptr) return {};
  draco::DecoderBuffer buf;
  // Init keeps a pointer to the bytes without copying them, so the model must stay alive until
  // decoding ends.
  buf.Init(reinterpret_cast<const char*>(v->Data()), v->ByteLength());
  draco::Decoder dec;
  auto r = dec.DecodeMeshFromBuffer(&buf);
  if (!r.ok()) return {};
  return {r.value()->num_points(), r.value()->num_faces(), r.value()->num_attributes()};
}

TEST(DracoCompression, CompressesEligiblePrimitivesOnly) {
  GltfModelBuilder b;
  b.Box("m", "wall", {4, 2, 9}, {0, 0, 0})
      .Triangles("m", "wall", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, 5121)  // ubyte indices
      .Box("m", "wall", {1, 1, 1}, {5, 0, 0}, true, false)
      .Attribute("m", 2, "NORMAL_1", 5126, 2, std::vector<double>(30, 0))  // 10 normals, 24 points
      .Box("m", "wall", {1, 1, 1}, {9, 0, 0}, false, false, 5125)
      .Node("n", {"m"});
  CNkRef<CNkGeoModel> model(b.Model());
  const int viewsBefore = model->BufferViews()->Count();
  nktiles::DracoCompressModel(model.share(), nullptr, nullptr);
  CglTFMesh* mesh = model->Meshes()->Item(0);
  struct Expect {
    const char* what;
    bool compressed;
    uint32_t points, faces;
  };
  // Rows follow the order in which the builder added the primitives. A box has 6 x 4 = 24 points
  // and 6 x 2 = 12 triangles, hence the 36 indices checked below.
  const Expect expect[] = {
      {"box with normals and uvs", true, 24, 12},
      {"unsigned byte indices", false, 0, 0},
      {"normal count differs from the positions", false, 0, 0},
      {"32-bit indices, positions only", true, 24, 12},
  };
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE(expect[p].what);
    const CglTFPrimitive* prim = mesh->Item(p);
    EXPECT_EQ(prim->DracoBufferView() != nullptr, expect[p].compressed);
    if (!expect[p].compressed) {
      EXPECT_NE(model->Accessors()->GetAccessor(prim->Indices())->BufferView(), nullptr);
      continue;
    }
    const Decoded d = Decode(model.get(), prim);
    EXPECT_EQ(d.points, expect[p].points);
    EXPECT_EQ(d.faces, expect[p].faces);
    EXPECT_EQ(d.attributes, static_cast<int>(prim->DracoAttributes().size()));
    // The accessors stay with their counts and lose their views.
    const CglTFAccessor* idx = model->Accessors()->GetAccessor(prim->Indices());
    EXPECT_EQ(idx->BufferView(), nullptr);
    EXPECT_EQ(idx->DataCount(), 36u);
    EXPECT_EQ(prim->DracoAttributes()[0].ToUtf8(), "POSITION");
  }
  // Box 1 had 4 views (3 attributes + indices) and box 4 two; each got one Draco view.
  EXPECT_EQ(model->BufferViews()->Count(), viewsBefore - 4 - 2 + 2);
}

TEST(DracoCompression, ModelsWithoutIndexedTrianglesStayUnchanged) {
  GltfModelBuilder b;
  b.Triangles("m", "wall", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, 0).Node("n", {"m"});
  CNkRef<CNkGeoModel> model(b.Model());
  const int views = model->BufferViews()->Count();
  nktiles::DracoCompressModel(model.share(), nullptr, nullptr);
  EXPECT_EQ(model->Meshes()->Item(0)->Item(0)->DracoBufferView(), nullptr);
  EXPECT_EQ(model->BufferViews()->Count(), views);
  // Shows that the encoder does load here, so the model stayed unchanged for its lack of indices
  // and not for want of the module.
  EXPECT_TRUE(nktiles::TestLoadDraco(nullptr, 0));
}

}  // namespace
