// The model walk on models built in memory: what counts as positions, what a broken model can
// and cannot make it read, node trees that loop, and block positions read once per call.
#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <optional>

#include "QueriesKit.h"
#include "common/Connection.h"
#include "nkcore/testkit/GltfModelBuilder.h"
#include "nkfcu/NkGeoCoordSys.h"
#include "objects/GeoObject.h"
#include "walk/ModelWalk.h"

namespace {
using nkquery::BlockPositionCache;
using nkquery::ObjectExtent;
using nkquery::WalkModelScene;
using nktest::GltfModelBuilder;

CNkRef<CNkGeoModel> ModelOf(const GltfModelBuilder& b) {
  return CNkRef<CNkGeoModel>(b.Model());
}
// Vertex positions in these models are offsets from this centre, which is why HeightAt adds its
// arguments to the same point.
GltfModelBuilder Centred() {
  return GltfModelBuilder().EciCenter(querytest::CentreEci());
}
// Uses a new block cache for each walk and drops the walk's result; callers judge by the extent
// alone.
ObjectExtent Walk(CNkGeoModel* model, CNkGeoClass* geoClass = nullptr) {
  BlockPositionCache blocks;
  ObjectExtent e;
  WalkModelScene(geoClass, model, e, blocks);
  return e;
}
// The expected height comes from the conversion of centre plus offset, because an offset along the
// z axis is not the same as a gain in height.
double HeightAt(double dx, double dy, double dz) {
  const auto c = querytest::CentreEci();
  double lon, lat, h;
  CNkGeoCoordinateSystem::ECI2LonLat(c.x + dx, c.y + dy, c.z + dz, lon, lat, h);
  return h;
}

TEST(ModelWalk, UnsignedShortPositionsGiveNothing) {
  auto b = Centred()
               .Triangles("m", "", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2})
               .Node("n", {"m"})
               .Scene({"n"});
  CNkRef<CNkGeoModel> model = ModelOf(b);
  // The accessor is looked up through the mesh's own position attribute, so the change below hits
  // exactly the data the walk would read.
  CglTFAccessor* a =
      model->Accessors()->GetAccessor(model->Meshes()
                                          ->Item(0)
                                          ->Item(0)
                                          ->Attributes()
                                          ->List(CglTFPrimitiveAttributes::Position)[0]
                                          .accessor.c_str());
  // 5123 is glTF's code for unsigned short. The stored bytes remain valid floats, so only the
  // declared type can make the walk refuse them.
  a->SetComponentType(5123);
  BlockPositionCache blocks;
  ObjectExtent e;
  EXPECT_FALSE(WalkModelScene(nullptr, model.get(), e, blocks));
  EXPECT_TRUE(e.empty);
}

// Each mesh is a single vertex, so the lowest height comes from m1 and the highest from m2. The
// node is shifted by 1000, yet the expected heights are those of the unshifted offsets.
TEST(ModelWalk, TwoMeshesWidenAndTheNodeTransformDoesNotMoveThem) {
  auto b = Centred()
               .Triangles("m1", "", {{0, 0, 0}}, {0, 0, 0})
               .Triangles("m2", "", {{0, 0, 100}}, {0, 0, 0})
               .Node("n", {"m1", "m2"}, {}, nktest::Vec3{1000, 0, 0})
               .Scene({"n"});
  const ObjectExtent e = Walk(ModelOf(b).get());
  ASSERT_FALSE(e.empty);
  EXPECT_NEAR(e.minZ, HeightAt(0, 0, 0), 1e-6);
  EXPECT_NEAR(e.maxZ, HeightAt(0, 0, 100), 1e-6);
}

TEST(ModelWalk, DataOutsideItsViewIsNeverRead) {
  // A position takes 12 bytes and the view has 36. Offset 24 with one vertex ends at 36 and fits;
  // with two it would end at 48. The last count times 12 is 3 * 2^32, which is 0 in 32 bits, so a
  // bounds check in that width would let it through.
  const struct {
    const char* what;
    uint32_t offset, count;
    bool read;
  } cases[] = {
      {"fits", 0, 3, true},
      {"one vertex more than the view", 0, 4, false},
      {"offset past the end", 36, 1, false},
      {"offset inside, tail past the end", 24, 2, false},
      {"offset and count that fit", 24, 1, true},
      {"count that overflows 32 bits", 0, 0x40000000u, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto b = Centred()
                 .Triangles("m", "", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2})
                 .Node("n", {"m"})
                 .Scene({"n"});
    CNkRef<CNkGeoModel> model = ModelOf(b);
    const auto& pos =
        model->Meshes()->Item(0)->Item(0)->Attributes()->List(CglTFPrimitiveAttributes::Position);
    CglTFAccessor* a = model->Accessors()->GetAccessor(pos[0].accessor.c_str());
    // The rows above are worked out for a view of exactly 36 bytes.
    ASSERT_EQ(model->BufferViews()->GetBufferView(a->BufferView())->ByteLength(), 36u);
    a->SetByteOffset(c.offset);
    a->SetDataCount(c.count);
    EXPECT_EQ(!Walk(model.get()).empty, c.read);
  }
}

// The only mesh hangs on "leaf", which is listed after the looping node. A height is found only if
// the walk gets past both the loop and the missing child.
TEST(ModelWalk, MissingChildrenAndLoopsInTheNodeTree) {
  auto b = Centred()
               .Triangles("m", "", {{0, 0, 5}}, {0, 0, 0})
               .Node("root", {}, {"self", "leaf"})
               .Node("self", {})
               .Node("leaf", {"m"})
               .Scene({"root"});
  CNkRef<CNkGeoModel> model = ModelOf(b);
  // The child is added to the finished model, under a name that no node has.
  model->Nodes()->GetNode(u"root")->AddChildren(u"ghost");
  // Twice itself: 2^64 paths without the visit budget.
  model->Nodes()->GetNode(u"self")->AddChildren(u"self");
  model->Nodes()->GetNode(u"self")->AddChildren(u"self");
  const ObjectExtent e = Walk(model.get());
  ASSERT_FALSE(e.empty);
  EXPECT_NEAR(e.maxZ, HeightAt(0, 0, 5), 1e-6);
}

TEST(ModelWalk, BlocksAreReadOncePerCallWhateverTheirCase) {
  querytest::QueryCityFile();
  nkquery::Failure failure;
  nkquery::ClassOfCall call;
  ASSERT_TRUE(nkquery::OpenClassOfCall(querytest::kCity, 40, call, failure));
  BlockPositionCache blocks;
  // One cache serves all three spellings, so a single load at the end means that block names are
  // matched without regard to case.
  for (const char* name : {"tree", "TREE", "Tree"}) {
    auto b = Centred().BlockRef("b", name).Node("n", {"b"}).Scene({"n"});
    ObjectExtent e;
    EXPECT_TRUE(WalkModelScene(call.geoClass(), ModelOf(b).get(), e, blocks)) << name;
  }
  EXPECT_EQ(blocks.LoadCount(), 1);
  // A block that does not exist adds nothing, and is not looked up again either.
  ObjectExtent none;
  auto missing = Centred().BlockRef("b", "NOSUCH").Node("n", {"b"}).Scene({"n"});
  EXPECT_FALSE(WalkModelScene(call.geoClass(), ModelOf(missing).get(), none, blocks));
  EXPECT_FALSE(WalkModelScene(call.geoClass(), ModelOf(missing).get(), none, blocks));
  // One load for the tree and one for the missing block: its absence is remembered, so the second
  // walk does not look again.
  EXPECT_EQ(blocks.LoadCount(), 2);
}
// Converted boxes are kept per placement: a placement seen before answers what a fresh walk does,
// and one that differs in any part (a unit scale given or not, a zero scale) is converted anew.
TEST(ModelWalk, ABlockPlacedAgainAnswersAsAFreshWalk) {
  querytest::QueryCityFile();
  nkquery::Failure failure;
  nkquery::ClassOfCall call;
  ASSERT_TRUE(nkquery::OpenClassOfCall(querytest::kCity, 40, call, failure));
  using R = std::array<double, 4>;
  using nktest::Vec3;
  // An empty optional means that the node does not give that part at all. Rows two and three
  // describe the same place, but only the third states its unit scale. The fifth row turns the
  // block by 90 degrees about z.
  const struct {
    std::optional<Vec3> t, s;
    std::optional<R> r;
  } placements[] = {
      {{}, {}, {}},
      {Vec3{10, 0, 0}, {}, {}},
      {Vec3{10, 0, 0}, Vec3{1, 1, 1}, {}},
      {Vec3{10, 0, 0}, Vec3{0, 0, 0}, {}},
      {Vec3{10, 0, 0}, Vec3{2, 1, 3}, R{0, 0, 0.7071067811865476, 0.7071067811865476}},
      {Vec3{-30, 5, 2}, {}, R{0, 0, 0, 1}}};
  BlockPositionCache shared;
  // The first round fills the shared cache with all the placements; the second asks for each of
  // them again, when its box has already been kept.
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < std::size(placements); ++i) {
      const auto& p = placements[i];
      // The builder takes translation, rotation, scale, while the struct above declares t, s, r.
      auto b = Centred().BlockRef("b", "TREE").Node("n", {"b"}, {}, p.t, p.r, p.s).Scene({"n"});
      CNkRef<CNkGeoModel> model = ModelOf(b);
      BlockPositionCache fresh;
      ObjectExtent alone, again;
      WalkModelScene(call.geoClass(), model.get(), alone, fresh);
      WalkModelScene(call.geoClass(), model.get(), again, shared);
      // Compared as text and not within a tolerance, so a kept box must match the fresh one in
      // each printed digit.
      EXPECT_EQ(again.ToJson().dump(), alone.ToJson().dump()) << round << " " << i;
    }
  }
  // Twelve walks over the shared cache have read the block's positions once; only the conversion
  // depends on the placement.
  EXPECT_EQ(shared.LoadCount(), 1);
}
}  // namespace
