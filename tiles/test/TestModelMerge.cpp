// The merge of row models: material joins within the 65535-vertex budget, primitives that must
// stay apart (other attributes, 32-bit indices), batch ids, meshes and nodes that disappear, and
// the folding of equal root transforms.
#include <gtest/gtest.h>

#include <cstring>

#include "BodyTestKit.h"
#include "merge/ModelMerge.h"
#include "nkcore/testkit/GltfModelBuilder.h"
#include "nkfcu/NkErrorUtils.h"

// GCC 12 warns of a null vector behind front() after inlining gtest's comparisons.
#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace {

using nktest::GltfModelBuilder;
using nktest::Vec3;

// Feeds small built models to MergeRowModel one row at a time and reads the resulting tile back to
// see what was joined, kept apart or dropped. A Merge object carries the tile, material document,
// instance records and error from one Row call to the next, so the order of the calls decides
// which row is first and which batch id it gets. Checks reach the vertex data from a primitive
// through its accessor and buffer view. The environment is registered by this initializer because
// gtest needs it before RUN_ALL_TESTS; gtest then owns and deletes it.
const auto* const kInstall =
    ::testing::AddGlobalTestEnvironment(new bodytest::InstallEnvironment(true));

struct Merge {
  // Declared first and so destroyed last: ctx, whose set and tile were opened from this dataset,
  // goes before it.
  CNkRef<CNkDataset> dataset;
  nktiles::TileBuildContext ctx;
  nktiles::MaterialDocument doc;
  nktiles::InstanceRecordArray records;
  // Stays null until a first row succeeds, so helpers that read the tile may be called only after
  // a successful Row.
  CNkGeoModel* tile = nullptr;
  NkErrorHandle error = 0;
  Merge() {
    // Built once, by the first Merge, and shared by the later ones; each Merge still opens a
    // dataset of its own on that file.
    static const bodytest::SmallDb db = bodytest::MakeSmallDb("merge");
    dataset = bodytest::OpenDataset("merge", db.file);
    ctx.setOfTileset = bodytest::OpenSet(dataset.get(), 1).release();
    ctx.tile = bodytest::OpenTile(ctx.setOfTileset, 1).release();
    ctx.version = 512;
    // ctx now points into this object, so a Merge must not be copied or moved: the copy would
    // report into the error of its source.
    ctx.errorOut = &error;
  }
  ~Merge() {
    // A test may end without a tile, as after a failed first row.
    if (tile) tile->Release();
    nktiles::ClearInstanceRecords(records);
    NkErrorUtils::CloseError(error);
  }
  // Merges a row; its record is kept only when the row took batch ids.
  bool Row(const GltfModelBuilder& b, uint32_t id) {
    auto* record = new nktiles::InstanceRecord(id, u"row", u"", u"");
    // The record count is the only sign of who owns the record. If it grew, records holds the
    // pointer and the destructor clears it; if not, nobody took it and it is deleted here, also
    // after a failed merge.
    const int before = records.GetCount();
    const bool ok = nktiles::MergeRowModel(ctx, tile, b.Model(), record, records, doc);
    if (records.GetCount() == before) delete record;
    return ok;
  }
  int Primitives() const {
    int n = 0;
    for (int m = 0; m < tile->Meshes()->Count(); ++m) n += tile->Meshes()->Item(m)->Count();
    return n;
  }
  const CglTFAccessor* Accessor(const CglTFPrimitive* p, CglTFPrimitiveAttributes::EGroup g,
                                const char16_t* key) const {
    for (const auto& e : p->Attributes()->List(g))
      if (e.key.str() == key) return tile->Accessors()->GetAccessor(e.accessor.c_str());
    return nullptr;
  }
  template <class T>
  std::vector<T> Data(const CglTFAccessor* a) const {
    // T must have the size of the accessor's component type, and the values must lie without gaps,
    // since the copy is one block and no stride is applied. For example, 65532 scalar indices read
    // as uint16_t copy 131064 bytes.
    const CglTFBufferView* v = tile->BufferViews()->GetBufferView(a->BufferView());
    std::vector<T> out(a->DataCount() * static_cast<uint32_t>(a->ComponentCount()));
    std::memcpy(out.data(), v->Data() + a->ByteOffset(), out.size() * sizeof(T));
    return out;
  }
};

// n vertices on a line and triangles over them, as one primitive of material.
GltfModelBuilder Strip(const std::string& material, uint32_t n, int indexType = 5123) {
  std::vector<Vec3> pos;
  std::vector<uint32_t> idx;
  // y is an integer division, so 40000 vertices reach y 39 and 25535 vertices reach only y 25; the
  // bounds check of the join relies on this difference.
  for (uint32_t i = 0; i < n; ++i) pos.push_back({double(i % 1000), double(i / 1000), 0});
  // Writing i + 2 < n avoids the unsigned underflow of n - 2 for tiny strips. Vertices that do not
  // fill a triangle stay unused: 40000 vertices give 13333 triangles, and vertex 39999 is in none.
  for (uint32_t i = 0; i + 2 < n; i += 3) idx.insert(idx.end(), {i, i + 1, i + 2});
  GltfModelBuilder b;
  b.Triangles("strip", material, pos, idx, indexType).Node("n", {"strip"});
  return b;
}

TEST(ModelMerge, VertexBudgetDecidesTheJoin) {
  struct Case {
    const char* what;
    uint32_t second;
    int primitives;
  };
  // The two cases sit on either side of the limit: 40000 + 25535 = 65535 still fits, one vertex
  // more does not. The names differ in case, so the join also shows that materials match
  // regardless of case.
  const Case cases[] = {
      {"40000 + 25535 vertices of Wall and wall join", 25535, 1},
      {"40000 + 25536 vertices stay apart", 25536, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Merge m;
    ASSERT_TRUE(m.Row(Strip("Wall", 40000), 5));
    ASSERT_TRUE(m.Row(Strip("wall", c.second), 9));
    EXPECT_EQ(m.Primitives(), c.primitives);
    EXPECT_EQ(m.records.GetCount(), 2);  // both rows read batch ids
    const CglTFPrimitive* first = m.tile->Meshes()->Item(0)->Item(0);
    const CglTFAccessor* pos = m.Accessor(first, CglTFPrimitiveAttributes::Position, u"POSITION");
    const CglTFAccessor* ids = m.Accessor(first, CglTFPrimitiveAttributes::Custom, u"_BATCHID");
    ASSERT_NE(ids, nullptr);
    if (c.primitives == 1) {
      EXPECT_EQ(pos->DataCount(), 65535u);
      const CglTFAccessor* idx = m.tile->Accessors()->GetAccessor(first->Indices());
      const std::vector<uint16_t> indices = m.Data<uint16_t>(idx);
      // 13333 triangles of the first row and 8511 of the second, three indices each.
      EXPECT_EQ(indices.size(), 39999u + 25533u);
      EXPECT_EQ(indices[39999], 40000);       // the second row's indices start past the first's
      EXPECT_EQ(ids->ComponentType(), 5126);  // glTF 2.0: 4-byte aligned vertex data
      const std::vector<float> batch = m.Data<float>(ids);
      // Vertex 39999 is the last of the first row. The value stored is the position of the row's
      // record, 0 or 1, not the row id 5 or 9.
      EXPECT_EQ(batch[39999], 0);
      EXPECT_EQ(batch[40000], 1);
      // Only the first row reaches 39, so bounds overwritten by the second row would show 25 here.
      EXPECT_EQ(pos->Max()[1], 39.0);  // bounds cover both rows
    } else {
      EXPECT_EQ(pos->DataCount(), 40000u);
      EXPECT_EQ(m.tile->Meshes()->Count(), 2);
      EXPECT_EQ(m.tile->Meshes()->Item(1)->Name().ToUtf8().rfind("mesh_", 0), 0u);
    }
  }
}

TEST(ModelMerge, UnlikePrimitivesStayApart) {
  struct Case {
    const char* what;
    GltfModelBuilder second;
  };
  // Both boxes use material "roof" and are far below the vertex limit, so only the attribute set
  // or the index type can keep them apart.
  const Case cases[] = {
      {"other attributes (no normals or uvs)",
       GltfModelBuilder().Box("b", "roof", {1, 1, 1}, {0, 0, 0}, false, false).Node("n", {"b"})},
      {"32-bit indices", GltfModelBuilder()
                             .Box("b", "roof", {1, 1, 1}, {0, 0, 0}, true, true, 5125)
                             .Node("n", {"b"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Merge m;
    ASSERT_TRUE(
        m.Row(GltfModelBuilder().Box("a", "roof", {2, 2, 2}, {0, 0, 0}).Node("n", {"a"}), 1));
    ASSERT_TRUE(m.Row(c.second, 2));
    EXPECT_EQ(m.Primitives(), 2);
    // Every primitive's attributes have one count.
    for (int i = 0; i < m.tile->Meshes()->Count(); ++i) {
      const CglTFPrimitive* p = m.tile->Meshes()->Item(i)->Item(0);
      // 0 means not yet set: the first attribute gives the count and the others must equal it. An
      // append that missed one attribute would leave that one shorter.
      uint32_t n = 0;
      for (int g = 0; g < 4; ++g)
        for (const auto& e :
             p->Attributes()->List(static_cast<CglTFPrimitiveAttributes::EGroup>(g))) {
          const uint32_t count = m.tile->Accessors()->GetAccessor(e.accessor.c_str())->DataCount();
          if (n == 0) n = count;
          EXPECT_EQ(count, n);
        }
    }
  }
  // The counterpart to the cases above, which would also pass if nothing were ever joined.
  Merge m;  // alike boxes of one material join
  ASSERT_TRUE(m.Row(GltfModelBuilder().Box("a", "roof", {2, 2, 2}, {0, 0, 0}).Node("n", {"a"}), 1));
  ASSERT_TRUE(m.Row(GltfModelBuilder().Box("b", "ROOF", {1, 1, 1}, {5, 0, 0}).Node("n", {"b"}), 2));
  EXPECT_EQ(m.Primitives(), 1);
}

TEST(ModelMerge, BatchIdsFollowTheRowsThatReadThem) {
  for (uint32_t version : {512u, 256u}) {
    SCOPED_TRACE(version);
    Merge m;
    m.ctx.version = version;
    ASSERT_TRUE(m.Row(Strip("bare", 30), 11));  // no batch-id parameter: no record
    EXPECT_EQ(m.records.GetCount(), 0);
    ASSERT_TRUE(m.Row(Strip("Wall", 30), 12));  // the first row that reads one gets batch id 0
    ASSERT_TRUE(m.Row(Strip("Wall", 30), 13));
    ASSERT_EQ(m.records.GetCount(), 2);
    // The index in records is the batch id, so row 12 must stand at 0 to agree with the ids read
    // from the vertices below.
    EXPECT_EQ(m.records[0]->id, 12u);
    EXPECT_EQ(m.records[1]->id, 13u);
    const CglTFPrimitive* wall = nullptr;
    // Looked up by material because the "bare" row has put a primitive of its own into the tile as
    // well.
    for (int i = 0; i < m.tile->Meshes()->Count(); ++i)
      for (int p = 0; p < m.tile->Meshes()->Item(i)->Count(); ++p)
        if (CNkString(m.tile->Meshes()->Item(i)->Item(p)->Material()).str() == u"Wall")
          wall = m.tile->Meshes()->Item(i)->Item(p);
    ASSERT_NE(wall, nullptr);
    const CglTFAccessor* acc = m.Accessor(wall, CglTFPrimitiveAttributes::Custom, u"_BATCHID");
    ASSERT_NE(acc, nullptr);
    if (version == 512) {
      const std::vector<float> ids = m.Data<float>(acc);
      EXPECT_EQ(ids.front(), 0);
      EXPECT_EQ(ids.back(), 1);
    } else {
      // The same ids are stored as 16-bit integers at version 256 but as floats at 512, so the
      // type given to Data has to follow the version.
      EXPECT_EQ(acc->ComponentType(), 5123);
      const std::vector<uint16_t> ids = m.Data<uint16_t>(acc);
      EXPECT_EQ(ids.front(), 0);
      EXPECT_EQ(ids.back(), 1);
    }
  }
}

TEST(ModelMerge, AppendedMeshAndItsNodeDisappear) {
  Merge m;
  ASSERT_TRUE(
      m.Row(GltfModelBuilder().Box("a", "roof", {2, 2, 2}, {0, 0, 0}).Node("root", {"a"}), 1));
  GltfModelBuilder second;
  second.Box("b", "roof", {1, 1, 1}, {3, 0, 0})
      .Node("holder", {"b"}, {}, Vec3{0, 0, 7})
      .Scene({"holder"});
  // Box "b" matches "a" in material and layout, so its triangles move into the first row's
  // primitive and its own mesh is left empty.
  ASSERT_TRUE(m.Row(second, 2));
  EXPECT_EQ(m.tile->Meshes()->Count(), 1);
  EXPECT_EQ(m.tile->Nodes()->Count(), 1);  // "holder" lost its only mesh and went
  // The scene must drop the root together with the node, or it would name a node that no longer
  // exists.
  EXPECT_EQ(m.tile->Scene()->Count(), 1);
}

TEST(ModelMerge, EqualRootTransformsFold) {
  struct Case {
    const char* what;
    std::optional<Vec3> t;
    // Whether a rotation is present counts, not only its effect: {0, 0, 0, 1} turns nothing, yet a
    // root with it does not fold into one without.
    std::optional<std::array<double, 4>> r;
    int roots;
  };
  const Case cases[] = {
      {"translations 0.00005 apart fold", Vec3{1.00005, 2, 3}, std::nullopt, 1},
      {"translations 0.0002 apart stay", Vec3{1.0002, 2, 3}, std::nullopt, 2},
      {"a rotation on one root only keeps both", Vec3{1, 2, 3}, std::array<double, 4>{0, 0, 0, 1},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Merge m;
    ASSERT_TRUE(m.Row(GltfModelBuilder()
                          .Box("a", "roof", {2, 2, 2}, {0, 0, 0})
                          .Node("r1", {"a"}, {}, Vec3{1, 2, 3})
                          .Scene({"r1"}),
                      1));
    // The material differs from the first row's on purpose: with "roof" the box would be joined,
    // and "r2" would vanish with its mesh whether or not the transforms are equal.
    ASSERT_TRUE(m.Row(GltfModelBuilder()
                          .Box("b", "bare", {1, 1, 1}, {0, 0, 0})
                          .Node("r2", {"b"}, {}, c.t, c.r)
                          .Scene({"r2"}),
                      2));
    EXPECT_EQ(m.tile->Scene()->Count(), c.roots);
    EXPECT_EQ(m.tile->Nodes()->Count(), c.roots);
    const CglTFNode* root = m.tile->Nodes()->GetNode(m.tile->Scene()->Item(0).c_str());
    ASSERT_NE(root, nullptr);
    // A fold hands the second root's mesh to the surviving root; otherwise each root keeps its one
    // mesh.
    EXPECT_EQ(root->MeshCount(), c.roots == 1 ? 2 : 1);
  }
}

TEST(ModelMerge, FirstRowMaterialFailureStopsTheTile) {
  Merge m;
  EXPECT_FALSE(m.Row(Strip("nosuch", 30), 1));
  EXPECT_EQ(m.tile, nullptr);
  // rfind from position 0 tests the start of the text only, so the reason after the colon is left
  // open.
  EXPECT_EQ(bodytest::Describe(m.error).rfind("2 获取材质'nosuch'失败：", 0), 0u);
  // A later row's missing material is no failure: the row shows without it, and no handle is
  // left behind a body that answers success.
  Merge later;
  ASSERT_TRUE(later.Row(Strip("Wall", 30), 1));
  ASSERT_TRUE(later.Row(Strip("nosuch", 30), 2));
  EXPECT_EQ(later.error, 0u);
  EXPECT_EQ(later.Primitives(), 2);
  EXPECT_EQ(later.tile->Meshes()->Item(1)->Item(0)->Material(), nullptr);
  // A primitive without a material never fails, also in the first row.
  Merge plain;
  EXPECT_TRUE(plain.Row(Strip("", 30), 1));
}

}  // namespace
