// The glTF object model: fresh names, renames, removal and order, moves between models, the
// attribute lists, node references, view ownership and the model's summaries.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "nkcore/gltf.h"
#include "nkcore/testkit/GltfModelBuilder.h"
#include "nkfcu/NkExports.h"

namespace {

// Turns the library's string into UTF-8 so that expectations can compare it with plain char
// literals.
std::string U8(const CNkString& s) {
  return s.ToUtf8();
}

// Each object holds one reference, the one handed over when the model was made. Copying a ModelRef
// would release that reference twice, so the tests construct it in place and pass only the raw p
// on.
struct ModelRef {  // releases the model at scope end
  CNkGeoModel* p;
  explicit ModelRef(CNkGeoModel* m) : p(m) {}
  ~ModelRef() {
    if (p) p->Release();
  }
  CNkGeoModel* operator->() const { return p; }
};

// Coll and Obj have to be named by the caller because no argument lets the compiler deduce Obj;
// only AddFn is left to deduction. The result lists the names the collection answered with, in the
// order of the adds.
template <class Coll, class Obj, class AddFn>
std::vector<std::string> AddAll(Coll& c, const std::vector<std::u16string>& names, AddFn add) {
  std::vector<std::string> out;
  for (const auto& n : names) {
    auto o = std::make_unique<Obj>();
    // The object is still detached here, so a repeated name is accepted as it stands and the clash
    // is settled by the add.
    o->SetName(n.c_str());
    out.push_back(U8(add(c, std::move(o))));
  }
  return out;
}

// One sequence of adds per prefix: "" and repeated names take prefix + the smallest free number
// at or above the counter; the counter never goes back, explicit names stay.
TEST(GltfNames, FreshNamesFollowTheCounter) {
  const std::vector<std::u16string> names = {u"", u"a", u"a", u"#3", u"", u"", u"#7", u"#5", u""};
  struct Case {
    std::u16string prefix;
    std::function<std::vector<std::string>(CNkGeoModel*, std::vector<std::u16string>)> run;
  };
  // "#" at the front stands for the prefix of the case, so one list serves the three collections:
  // with "mesh_", "#3" becomes "mesh_3", a name that looks like a generated one.
  auto withPrefix = [](std::u16string p, std::vector<std::u16string> v) {
    for (auto& s : v)
      if (!s.empty() && s[0] == u'#') s = p + s.substr(1);
    return v;
  };
  const Case cases[] = {
      {u"mesh_",
       [](CNkGeoModel* m, std::vector<std::u16string> v) {
         return AddAll<CglTFMeshes, CglTFMesh>(
             *m->Meshes(), v, [](CglTFMeshes& c, auto o) { return c.AddMesh(std::move(o)); });
       }},
      {u"accessor_",
       [](CNkGeoModel* m, std::vector<std::u16string> v) {
         return AddAll<CglTFAccessors, CglTFAccessor>(
             *m->Accessors(), v,
             [](CglTFAccessors& c, auto o) { return c.AddAccessor(std::move(o)); });
       }},
      {u"node_",
       [](CNkGeoModel* m, std::vector<std::u16string> v) {
         return AddAll<CglTFNodes, CglTFNode>(
             *m->Nodes(), v, [](CglTFNodes& c, auto o) { return c.AddNode(std::move(o)); });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(CNkString(c.prefix)));
    // Each case needs a new model, since the expected numbers assume a counter that starts at 0.
    ModelRef model(CNkGeoModel::Create());
    std::string p = U8(CNkString(c.prefix));
    std::vector<std::string> got = c.run(model.p, withPrefix(c.prefix, names));
    // Traced: "" takes 0, the second "a" takes 1, "#3" stays 3, "" takes 2. The next "" finds 3 in
    // use and takes 4, "#7" and "#5" stay, and the last "" finds 5 in use and takes 6.
    std::vector<std::string> want = {p + "0", "a",     p + "1", p + "3", p + "2",
                                     p + "4", p + "7", p + "5", p + "6"};
    EXPECT_EQ(got, want);
  }
  // Buffer views take the same rule; a removed name is not handed out again by the counter.
  ModelRef model(CNkGeoModel::Create());
  CglTFBufferViews& views = *model->BufferViews();
  // No bytes, length 0 and no ownership: only the name matters in these checks.
  auto view = [] { return std::make_unique<CglTFBufferView>(nullptr, 0, false, 0); };
  EXPECT_EQ(U8(views.AddBufferView(view())), "bufferView_0");
  EXPECT_EQ(U8(views.AddBufferView(view())), "bufferView_1");
  // The counter has passed 0 and 1 by now, so freeing number 0 does not bring it back: the next
  // unnamed view takes 2.
  views.RemoveBufferView(views.GetBufferView(u"bufferView_0")).reset();
  EXPECT_EQ(U8(views.AddBufferView(view())), "bufferView_2");
  auto named = view();
  named->SetName(u"bufferView_0");
  EXPECT_EQ(U8(views.AddBufferView(std::move(named))), "bufferView_0");  // explicit, free again
}

TEST(GltfNames, RenameInsideACollectionKeepsNamesUnique) {
  ModelRef model(CNkGeoModel::Create());
  CglTFNodes& nodes = *model->Nodes();
  // The adds hand out node_0 to node_2, which leaves the counter at 3 for the renames below.
  for (int i = 0; i < 3; ++i) nodes.AddNode(std::make_unique<CglTFNode>());
  CglTFNode* n1 = nodes.GetNode(u"node_1");
  ASSERT_NE(n1, nullptr);
  // A rename of an object inside a collection must reach the lookup by name as well: the new name
  // finds it and the old one finds nothing.
  n1->SetName(u"roof");
  EXPECT_EQ(nodes.GetNode(u"roof"), n1);
  EXPECT_EQ(nodes.GetNode(u"node_1"), nullptr);
  // The fresh name comes from the counter, so it is node_3 even though node_1 became free with the
  // first rename.
  nodes.Item(0)->SetName(u"roof");  // taken: a fresh name instead
  EXPECT_EQ(U8(nodes.Item(0)->Name()), "node_3");
  nodes.Item(2)->SetName(u"");
  EXPECT_EQ(U8(nodes.Item(2)->Name()), "node_4");
  // The check for a taken name has to leave out the object itself; otherwise setting the same name
  // again would turn node_4 into node_5.
  nodes.Item(2)->SetName(u"node_4");  // its own name: unchanged
  EXPECT_EQ(U8(nodes.Item(2)->Name()), "node_4");
  EXPECT_EQ(nodes.GetNode(u"node_4"), nodes.Item(2));
  EXPECT_EQ(nodes.GetNode(u""), nullptr);
  EXPECT_EQ(nodes.GetNode(nullptr), nullptr);
}

TEST(GltfNames, RemoveDetachesKeepsOrderAndMovesBetweenModels) {
  ModelRef row(CNkGeoModel::Create());
  ModelRef tile(CNkGeoModel::Create());
  CglTFBufferViews& views = *row->BufferViews();
  for (const char16_t* n : {u"a", u"b", u"c", u"d"}) {
    auto v = std::make_unique<CglTFBufferView>(nullptr, 0, false, 0);
    v->SetName(n);
    views.AddBufferView(std::move(v));
  }
  EXPECT_EQ(views.GetIndexByName(u"c"), 2);
  // Removal gives ownership back to the caller and closes the gap without reordering: "c" moves
  // from index 2 to 1 and "d" from 3 to 2.
  std::unique_ptr<CglTFBufferView> b = views.RemoveBufferView(views.GetBufferView(u"b"));
  ASSERT_TRUE(b);
  EXPECT_EQ(views.Count(), 3);
  EXPECT_EQ(views.GetIndexByName(u"a"), 0);
  EXPECT_EQ(views.GetIndexByName(u"c"), 1);
  EXPECT_EQ(views.GetIndexByName(u"d"), 2);
  EXPECT_EQ(views.GetIndexByName(u"b"), -1);
  // A view that is not in the collection gives null, so b stays the one owner of its object.
  EXPECT_EQ(views.RemoveBufferView(b.get()), nullptr);  // not there any more
  // "c" is in use in the collection b came from, but a detached view may take it; the lookup there
  // still finds the old "c" at index 1.
  b->SetName(u"c");                                     // detached: no collection to ask
  EXPECT_EQ(U8(b->Name()), "c");
  EXPECT_EQ(views.GetIndexByName(u"c"), 1);
  // Into another model: kept when free there, fresh when taken.
  EXPECT_EQ(U8(tile->BufferViews()->AddBufferView(std::move(b))), "c");
  // The tile model already holds a "c", the former "b". Its own counter has not been used yet, so
  // the second one becomes bufferView_0, whatever was numbered in the row model.
  std::unique_ptr<CglTFBufferView> c = views.RemoveBufferView(views.GetBufferView(u"c"));
  EXPECT_EQ(U8(tile->BufferViews()->AddBufferView(std::move(c))), "bufferView_0");
  EXPECT_EQ(views.Count(), 2);
  // Two views are left, so 2 is the first index past the end; an index out of range on either side
  // gives null.
  EXPECT_EQ(views.Item(2), nullptr);
  EXPECT_EQ(views.Item(-1), nullptr);
}

TEST(GltfPrimitive, AttributeListsAndKeys) {
  CglTFPrimitive p;
  EXPECT_EQ(p.Mode(), 4);
  EXPECT_EQ(p.Indices(), nullptr);
  p.SetIndices(u"idx");
  EXPECT_EQ(U8(CNkString(p.Indices())), "idx");
  // An empty name clears the reference, and the getter then answers null and not an empty string.
  p.SetIndices(u"");
  EXPECT_EQ(p.Indices(), nullptr);
  p.SetMaterial(nullptr);
  EXPECT_EQ(p.Material(), nullptr);
  // Indices count inside one group, not over the whole primitive. Both AddCustomAttr and
  // AddCustomAttrAccessor append to the custom list, so _BATCHID is custom 0 and COLOR_0 is custom
  // 1.
  CglTFPrimitiveAttributes& a = *p.Attributes();
  a.AddPositionAccessor(u"p0", u"POSITION");
  a.AddCustomAttr(u"b0", u"_BATCHID");
  a.AddCustomAttrAccessor(u"c0", u"COLOR_0");
  CNkString acc, key;
  a.SetPositionAccessor(0, u"p1", nullptr);  // NULL keeps the key
  ASSERT_TRUE(a.GetPositionAccessor(0, acc, key));
  EXPECT_EQ(U8(acc), "p1");
  EXPECT_EQ(U8(key), "POSITION");
  a.SetCustomAttrAccessor(1, nullptr, u"COLOR_1");  // NULL keeps the accessor
  ASSERT_TRUE(a.GetCustomAttrAccessor(1, acc, key));
  EXPECT_EQ(U8(acc), "c0");
  EXPECT_EQ(U8(key), "COLOR_1");
  EXPECT_FALSE(a.GetNormalAccessor(0, acc, key));
  a.RemoveCustomAttrAccessor(0);
  a.RemoveCustomAttrAccessor(5);  // out of range: nothing
  EXPECT_EQ(a.CustomAttrAccessorCount(), 1);
  // One position and the remaining custom attribute, COLOR_1, which moved down to index 0.
  EXPECT_EQ(a.TotalCount(), 2);

  struct KeyCase {
    const char16_t* key;
    CglTFPrimitiveAttributes::EGroup group;
  };
  // A position or normal key is the bare word or the word with an underscore suffix, while a
  // texture coordinate needs the suffix. Whatever does not match goes to the custom group.
  const KeyCase keys[] = {
      {u"POSITION", CglTFPrimitiveAttributes::Position},
      {u"POSITION_1", CglTFPrimitiveAttributes::Position},
      {u"POSITIONS", CglTFPrimitiveAttributes::Custom},  // no underscore: not a position
      {u"NORMAL", CglTFPrimitiveAttributes::Normal},
      {u"NORMAL_2", CglTFPrimitiveAttributes::Normal},
      {u"TEXCOORD_0", CglTFPrimitiveAttributes::Texcoord},
      {u"TEXCOORD", CglTFPrimitiveAttributes::Custom},
      {u"_BATCHID", CglTFPrimitiveAttributes::Custom},
      {u"position", CglTFPrimitiveAttributes::Custom},  // keys are exact
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(U8(CNkString(k.key)));
    EXPECT_EQ(CglTFPrimitiveAttributes::GroupOfKey(CNkString(k.key)), k.group);
  }
}

TEST(GltfAccessor, SizesOfEveryTypePair) {
  struct Case {
    int comp, type, count, size;
  };
  // Matrix columns start on multiples of 4 bytes. MAT2 of bytes has two columns of 2 bytes, each
  // padded to 4, so 8. MAT3 of bytes has three columns of 3 padded to 4, so 12. MAT3 of 16-bit
  // values has three columns of 6 padded to 8, so 24. Float matrices need no padding.
  const Case cases[] = {
      {5126, CglTFAccessor::VEC3, 3, 12},
      {5123, CglTFAccessor::SCALAR, 1, 2},
      {5121, CglTFAccessor::VEC2, 2, 2},
      {5121, CglTFAccessor::MAT2, 4, 8},  // column padding
      {5121, CglTFAccessor::MAT3, 9, 12},
      {5122, CglTFAccessor::MAT3, 9, 24},
      {5126, CglTFAccessor::MAT4, 16, 64},
      {5125, CglTFAccessor::VEC4, 4, 16},
      {5124, CglTFAccessor::SCALAR, 1, 0},  // no such component type in glTF
      {5126, 7, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.comp) + "/" + std::to_string(c.type));
    CglTFAccessor a;
    a.SetComponentType(c.comp);
    a.SetDataType(c.type);
    // The count depends on the data type alone and the size on both values: an unknown component
    // type still counts 1 component but has size 0, while an unknown data type gives 0 for both.
    EXPECT_EQ(a.ComponentCount(), c.count);
    EXPECT_EQ(a.ElementSize(), c.size);
  }
  EXPECT_EQ(CglTFAccessor::DataTypeOfName("VEC3"), CglTFAccessor::VEC3);
  EXPECT_EQ(CglTFAccessor::DataTypeOfName("vec3"), -1);
}

TEST(GltfNode, ReferencesAndTransforms) {
  // The node stands alone here: its mesh and child references are plain names, and adding one
  // needs no such object to exist.
  CglTFNode n;
  n.AddMesh(u"m0");
  n.AddMesh(u"m1");
  n.SetMesh(1, u"m2");
  n.SetMesh(7, u"zz");  // out of range: nothing
  EXPECT_EQ(n.MeshCount(), 2);
  EXPECT_EQ(U8(n.GetMesh(1)), "m2");
  // Out of range gives an empty string here, unlike the collections, whose Item gives null.
  EXPECT_EQ(U8(n.GetMesh(2)), "");
  n.AddChildren(u"c");
  n.RemoveChildren(0);
  EXPECT_EQ(n.ChildrenCount(), 0);
  double t[3] = {1, 2, 3}, q[4];
  // While no translation is set the getter answers false, and in that state it accepts a null
  // target.
  EXPECT_FALSE(n.Translation(nullptr));
  n.SetTranslation(t);
  double back[3] = {};
  ASSERT_TRUE(n.Translation(back));
  EXPECT_EQ(back[2], 3);
  EXPECT_FALSE(n.Rotation(q));
  // Clearing goes back to "not set", which differs from a translation of zero: the getter answers
  // false again.
  n.ClearTranslation();
  EXPECT_FALSE(n.Translation(back));
}

TEST(GltfBufferView, OwnedBytesAreFreedAndDecodedBytesOutliveTheirModel) {
  {
    // The flag true below hands this block to the view, so the test must not free it itself.
    auto* bytes = static_cast<uint8_t*>(NkAnswerAlloc(16));
    CglTFBufferView owned(bytes, 16, true, 34962);  // ASan reports a leak if it is not freed
    EXPECT_EQ(owned.Target(), 34962u);
  }
  std::vector<uint8_t> blob =
      nktest::GltfModelBuilder().Box("m", "wall", {2, 2, 2}, {0, 0, 0}).Node("n", {"m"}).Blob();
  CNkGeoModel* model = CNkGeoModel::FromBlob(blob.data(), blob.size(), nullptr);
  ASSERT_NE(model, nullptr);
  CglTFAccessor* pos = model->Accessors()->GetAccessor(u"m_0_POSITION");
  ASSERT_NE(pos, nullptr);
  CglTFBufferView* view = model->BufferViews()->GetBufferView(pos->BufferView());
  // The view has to leave the collection before the model is released, since the model would
  // otherwise take it along.
  std::unique_ptr<CglTFBufferView> moved = model->BufferViews()->RemoveBufferView(view);
  model->Release();
  ASSERT_TRUE(moved);
  // A box has 4 vertices on each of its 6 faces, 24 in all, and each position is three 4-byte
  // floats.
  ASSERT_EQ(moved->ByteLength(), 24u * 12u);
  float first[3];
  std::memcpy(first, moved->Data(), sizeof first);  // still valid: the view shares the decode
  // An edge length of 2 around the origin puts the corners at -1 and 1.
  EXPECT_FLOAT_EQ(first[0], 1.0f);
}

TEST(GltfModel, CentresFlagsAndSummaries) {
  ModelRef model(nktest::GltfModelBuilder()
                     .Box("a", "wall", {1, 1, 1}, {0, 0, 0})
                     .Box("a", "roof", {1, 1, 1}, {0, 0, 1})
                     .Box("b", "wall", {1, 1, 1}, {0, 0, 2})
                     .Triangles("c", "", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2})
                     .BlockRef("a", "tree")
                     .BlockRef("b", "tree")
                     .BlockRef("c", "bush")
                     .Model());
  std::vector<std::string> blocks, materials;
  for (const auto& s : model->UsedBlocks()) blocks.push_back(U8(s));
  for (const auto& s : model->UsedMaterials()) materials.push_back(U8(s));
  // "tree" is referenced from two meshes but listed once.
  EXPECT_EQ(blocks, (std::vector<std::string>{"tree", "bush"}));
  // Materials keep the repeat: "wall" appears for mesh "a" and again for "b". The triangle mesh
  // has an empty material name and adds nothing.
  EXPECT_EQ(materials, (std::vector<std::string>{"wall", "roof", "wall"}));
  double c[3] = {1, 2, 3}, back[3];
  // The centre is optional like the node transforms, so the return value tells whether back was
  // filled.
  EXPECT_FALSE(model->ECICenter(back));
  model->SetECICenter(c);
  ASSERT_TRUE(model->ECICenter(back));
  EXPECT_EQ(back[1], 2);
  model->ClearECICenter();
  EXPECT_FALSE(model->ECICenter(back));
  EXPECT_FALSE(model->GetIsMatMode());
  EXPECT_TRUE(model->IsKindOf(&CNkGeoModel::m_class));
}

}  // namespace
