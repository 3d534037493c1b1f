// Model blobs: decoding the glb form (names, tight views, per-use accessor copies, targets,
// extras), encoding it back, the packed form, and the refusals of malformed blobs.
#include <gtest/gtest.h>

#include <cstring>

#include "nkcore/gltf.h"
#include "nkcore/testkit/GltfModelBuilder.h"

namespace {

using nktest::DescribeModel;
using nktest::GltfModelBuilder;
using nktest::MakeGlb;

// Checks how CNkGeoModel reads and writes model blobs. Input comes from GltfModelBuilder or from
// hand-made JSON with a few binary bytes, and goes through Decoded, which calls FromBlob and holds
// the model or the error. Round trips write the model with ToBlob, form 0 for glb and form 1 for
// the packed form, and compare DescribeModel texts. The damage tests cut or overwrite a valid blob
// and expect no model, in most cases checking for error code 5 as well. U8 shows a null string as
// "-", so a missing name fails a comparison instead of crashing it.
std::string U8(const NkWChar* s) {
  return s ? CNkString(s).ToUtf8() : std::string("-");
}

// Owns both pointers and releases them in the destructor, so keep it as a local and do not copy
// it. A refused blob leaves model null, which the tests check before using it.
struct Decoded {  // a decode with its error object
  CNkObject* err = new CNkObject();
  CNkGeoModel* model = nullptr;
  explicit Decoded(const std::vector<uint8_t>& blob) {
    // A fresh, exactly sized copy, so ASan sees any read past the end.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[blob.size() ? blob.size() : 1]);
    // An empty vector may have a null data(), which memcpy must not be given. FromBlob then still
    // gets a valid pointer with size 0. The copy is freed when the constructor ends, so a model
    // that kept pointers into the blob would be caught by ASan on later reads.
    if (!blob.empty()) std::memcpy(copy.get(), blob.data(), blob.size());
    model = CNkGeoModel::FromBlob(copy.get(), blob.size(), err);
  }
  ~Decoded() {
    if (model) model->Release();
    err->Release();
  }
  std::string Error() const { return CNkString(err->GetErrorMsg()).ToUtf8(); }
};

// The common sample: two meshes, three primitives and two nodes. DecodesTheBuilderModel and
// PackedLayout check these counts and several of the values, and PackedFormRefusesDamage relies on
// the order of the references, so a change here has to be followed there.
GltfModelBuilder House() {
  GltfModelBuilder b;
  // The primitives differ on purpose. "window" has no texture coordinates, "roof" has no normals
  // but 32-bit indices (5125) and a custom attribute with one value for each of its 24 vertices.
  // The chimney's quaternion is a turn of 45 degrees about z, as 0.38268343 is the sine of 22.5
  // degrees.
  b.EciCenter({-2.8e6, 4.7e6, 3.2e6})
      .LbhCenter({120.1, 30.25, 12.5})
      .MatMode(true)
      .Box("walls", "wall_0", {10, 8, 20}, {0, 0, 10})
      .Box("walls", "window", {1, 0.2, 1.5}, {2, 4, 3}, true, false)
      .Box("roof", "roof", {10, 8, 1}, {0, 0, 20.5}, false, true, 5125)
      .Attribute("roof", 0, "_BATCHID", 5123, CglTFAccessor::SCALAR, std::vector<double>(24, 7))
      .Node("house", {"walls", "roof"}, {"chimney"}, nktest::Vec3{1, 2, 3})
      .Node("chimney", {}, {}, std::nullopt, std::array<double, 4>{0, 0, 0.38268343, 0.92387953},
            nktest::Vec3{2, 2, 2});
  return b;
}

TEST(GltfBlob, DecodesTheBuilderModel) {
  Decoded d(House().Blob());
  ASSERT_NE(d.model, nullptr) << d.Error();
  const CNkGeoModel& m = *d.model;
  double c[3];
  ASSERT_TRUE(m.ECICenter(c));
  EXPECT_EQ(c[0], -2.8e6);
  ASSERT_TRUE(m.LBHCenter(c));
  EXPECT_EQ(c[2], 12.5);
  EXPECT_TRUE(m.GetIsMatMode());
  ASSERT_EQ(m.constMeshes()->Count(), 2);
  const CglTFMesh* walls = m.constMeshes()->Item(0);
  EXPECT_EQ(U8(walls->Name().c_str()), "walls");
  ASSERT_EQ(walls->Count(), 2);
  EXPECT_EQ(U8(walls->Item(0)->Material()), "wall_0");
  EXPECT_EQ(walls->Item(1)->Attributes()->TexcoordAccessorCount(), 0);
  const CglTFPrimitive* roof = m.constMeshes()->Item(1)->Item(0);
  EXPECT_EQ(roof->Attributes()->NormalAccessorCount(), 0);
  EXPECT_EQ(roof->Attributes()->CustomAttrAccessorCount(), 1);
  // Primitives refer to accessors by name in the decoded model, not by the index used in glTF.
  const CglTFAccessor* idx = m.constAccessors()->GetAccessor(roof->Indices());
  ASSERT_NE(idx, nullptr);
  EXPECT_EQ(idx->ComponentType(), 5125);
  // A box has 6 faces of 2 triangles with 3 corners, which makes 36 indices.
  EXPECT_EQ(idx->DataCount(), 36u);
  // Stored form: one tight view per accessor, offset 0, targets by use.
  ASSERT_EQ(m.constBufferViews()->Count(), m.constAccessors()->Count());
  for (int i = 0; i < m.constAccessors()->Count(); ++i) {
    const CglTFAccessor* a = m.constAccessors()->Item(i);
    const CglTFBufferView* v = m.constBufferViews()->GetBufferView(a->BufferView());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(a->ByteOffset(), 0u);
    // Tight means no stride padding and no spare bytes: the roof's 36 indices of 4 bytes need a
    // view of exactly 144.
    EXPECT_EQ(v->ByteLength(), a->DataCount() * static_cast<uint32_t>(a->ElementSize()));
    bool isIndex = a->Name().str().find(u"indices") != std::u16string::npos;
    // 34963 is the glTF target for index data and 34962 the one for vertex data. The builder puts
    // "indices" into the names of its index accessors, which is how the test knows which to
    // expect.
    EXPECT_EQ(v->Target(), isIndex ? 34963u : 34962u);
  }
  const CglTFNode* house = m.constNodes()->GetNode(u"house");
  ASSERT_NE(house, nullptr);
  // A glTF node holds a single "mesh", so the second one travels in the extras and must come after
  // it.
  ASSERT_EQ(house->MeshCount(), 2);  // "mesh" then extras.nkMeshes
  EXPECT_EQ(U8(house->GetMesh(1).c_str()), "roof");
  EXPECT_EQ(U8(house->GetChildren(0).c_str()), "chimney");
  // The chimney is not a root: it is reached through the house, so the scene lists one node.
  ASSERT_EQ(m.constScene()->Count(), 1);
  EXPECT_EQ(U8(m.constScene()->Item(0).c_str()), "house");
  double s[3];
  ASSERT_TRUE(m.constNodes()->GetNode(u"chimney")->Scale(s));
  EXPECT_EQ(s[0], 2);
}

// The glb form written by the model decodes to the same model, and so does the packed form.
TEST(GltfBlob, BothFormsRoundTrip) {
  // Besides the full sample these cover interleaved input, a block reference and a model with
  // nothing in it, which must survive the trip too.
  const GltfModelBuilder builders[] = {
      House(),
      GltfModelBuilder().Interleave(true).Box("m", "wall", {1, 2, 3}, {0, 0, 0}),
      GltfModelBuilder().Box("tree", "tree_crown", {3, 3, 5}, {0, 0, 4}).BlockRef("tree", "tree"),
      GltfModelBuilder(),
  };
  for (size_t i = 0; i < std::size(builders); ++i) {
    SCOPED_TRACE("builder " + std::to_string(i));
    Decoded first(builders[i].Blob());
    ASSERT_NE(first.model, nullptr) << first.Error();
    // The expected text comes from the first decode and not from the builder, so names and views
    // the decoder has already normalised must come back unchanged.
    std::string want = DescribeModel(*first.model);
    for (int form : {0, 1}) {
      SCOPED_TRACE("form " + std::to_string(form));
      std::vector<uint8_t> blob;
      ASSERT_TRUE(first.model->ToBlob(blob, form))
          << CNkString(first.model->GetErrorMsg()).ToUtf8();
      Decoded again(blob);
      ASSERT_NE(again.model, nullptr) << again.Error();
      EXPECT_EQ(DescribeModel(*again.model), want);
    }
  }
}

// Interleaved views decode to the same data as plain ones, each accessor in a tight copy.
TEST(GltfBlob, InterleavedViewsBecomeTightCopies) {
  Decoded plain(GltfModelBuilder().Box("m", "wall", {1, 2, 3}, {4, 5, 6}).Blob());
  Decoded mixed(GltfModelBuilder().Interleave(true).Box("m", "wall", {1, 2, 3}, {4, 5, 6}).Blob());
  ASSERT_NE(plain.model, nullptr);
  ASSERT_NE(mixed.model, nullptr) << mixed.Error();
  for (const char16_t* name : {u"m_0_POSITION", u"m_0_NORMAL", u"m_0_TEXCOORD_0"}) {
    const CglTFAccessor* a = plain.model->constAccessors()->GetAccessor(name);
    const CglTFAccessor* b = mixed.model->constAccessors()->GetAccessor(name);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->ByteOffset(), 0u);
    const CglTFBufferView* va = plain.model->constBufferViews()->GetBufferView(a->BufferView());
    const CglTFBufferView* vb = mixed.model->constBufferViews()->GetBufferView(b->BufferView());
    // The lengths must agree before memcmp, which reads va's length from both views.
    ASSERT_EQ(va->ByteLength(), vb->ByteLength());
    EXPECT_EQ(std::memcmp(va->Data(), vb->Data(), va->ByteLength()), 0);
    EXPECT_EQ(vb->Target(), 34962u);
  }
  // The shared view's name is kept by its first accessor; the others get "#n".
  EXPECT_NE(mixed.model->constBufferViews()->GetBufferView(u"m_0_interleaved"), nullptr);
  EXPECT_NE(mixed.model->constBufferViews()->GetBufferView(u"m_0_interleaved#2"), nullptr);
  EXPECT_NE(mixed.model->constBufferViews()->GetBufferView(u"m_0_interleaved#3"), nullptr);
}

// Hand-made glTF JSON over 36 bytes: three float positions and three u16 indices.
std::vector<uint8_t> Bin() {
  // Positions fill bytes 0 to 35 and indices 36 to 41; the rest up to 48 stays zero. kViews
  // describes these same ranges and must change together with them.
  std::vector<uint8_t> bin(48, 0);
  const float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const uint16_t idx[3] = {0, 1, 2};
  std::memcpy(bin.data(), pos, sizeof pos);
  std::memcpy(bin.data() + 36, idx, sizeof idx);
  return bin;
}

// Accessor 0 is the positions with their bounds, accessor 1 the 16-bit indices. Neither has a
// name, so the decoder has to make them up: accessor_0 and accessor_1.
const char* const kAcc =
    R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
    R"("min":[0,0,0],"max":[1,1,0]},{"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}])";
// The views name no target, which leaves the decoder to choose it from how an accessor is used.
// The piece also serves alone, with faulty accessors put before it.
const char* const kViews =
    R"("bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6}],)"
    R"("buffers":[{"byteLength":48}])";

// The pieces are members without the outer braces. A comma is written before meshes, so that must
// not be empty, while more has to bring its own leading comma.
std::string Doc(const std::string& meshes, const std::string& more = "") {
  return std::string("{") + kAcc + "," + kViews + "," + meshes + more + "}";
}

// One position accessor used by two primitives: the second gets its own accessor and view, so
// re-framing one primitive in place leaves the other alone. Views without target take their use.
TEST(GltfBlob, SharedAccessorIsCopiedPerUse) {
  Decoded d(MakeGlb(Doc(R"("meshes":[{"primitives":[)"
                        R"({"attributes":{"POSITION":0},"indices":1},)"
                        R"({"attributes":{"POSITION":0},"indices":1}]}])"),
                    Bin()));
  ASSERT_NE(d.model, nullptr) << d.Error();
  const CglTFMesh* mesh = d.model->constMeshes()->Item(0);
  EXPECT_EQ(U8(mesh->Name().c_str()), "mesh_0");
  CNkString a0, a1, key;
  ASSERT_TRUE(mesh->Item(0)->Attributes()->GetPositionAccessor(0, a0, key));
  ASSERT_TRUE(mesh->Item(1)->Attributes()->GetPositionAccessor(0, a1, key));
  EXPECT_EQ(a0.ToUtf8(), "accessor_0");
  EXPECT_EQ(a1.ToUtf8(), "accessor_0#2");
  // The index accessor is shared as well and is copied by the same rule, with the same "#2"
  // suffix.
  EXPECT_EQ(U8(mesh->Item(1)->Indices()), "accessor_1#2");
  const CglTFAccessors& acc = *d.model->constAccessors();
  const CglTFBufferViews& views = *d.model->constBufferViews();
  CglTFBufferView* v0 = views.GetBufferView(acc.GetAccessor(a0.c_str())->BufferView());
  CglTFBufferView* v1 = views.GetBufferView(acc.GetAccessor(a1.c_str())->BufferView());
  ASSERT_TRUE(v0 && v1);
  EXPECT_NE(v0->Data(), v1->Data());
  EXPECT_EQ(v0->Target(), 34962u);
  EXPECT_EQ(views.GetBufferView(acc.GetAccessor(u"accessor_1#2")->BufferView())->Target(), 34963u);
  // Writing 9 over the first x in one view must leave the other at 0, its value in Bin. f is then
  // reused to read that other value back.
  float f = 9;
  std::memcpy(v0->Data(), &f, 4);
  std::memcpy(&f, v1->Data(), 4);
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(acc.GetAccessor(a1.c_str())->Max()[1], 1);  // bounds travel with the copy
}

TEST(GltfBlob, NamesOfUnnamedAndRepeatedObjects) {
  Decoded d(MakeGlb(
      Doc(R"("meshes":[{"name":"a","primitives":[{"attributes":{"POSITION":0},"indices":1,"material":1}]},)"
          R"({"name":"a","primitives":[]},{"primitives":[]},{"name":"mesh_2","primitives":[]}],)"
          R"("materials":[{"name":"wall"},{}],)"
          R"("nodes":[{"name":"n","mesh":3,"children":[1]},{"name":"n","extras":{"nkMeshes":["a#2"]}}],)"
          R"("scenes":[{"nodes":[1]},{"nodes":[0]}],"scene":1)"),
      Bin()));
  ASSERT_NE(d.model, nullptr) << d.Error();
  const CglTFMeshes& meshes = *d.model->constMeshes();
  std::vector<std::string> names;
  for (int i = 0; i < meshes.Count(); ++i) names.push_back(meshes.Item(i)->Name().ToUtf8());
  // Names are settled in order and the first holder keeps its name. The unnamed third mesh becomes
  // mesh_2 after its index, so the fourth, which really is called mesh_2, has to give way and
  // becomes mesh_2#2.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "a#2", "mesh_2", "mesh_2#2"}));
  EXPECT_EQ(U8(meshes.Item(0)->Item(0)->Material()), "material_1");
  const CglTFNodes& nodes = *d.model->constNodes();
  EXPECT_EQ(nodes.Item(1)->Name().ToUtf8(), "n#2");
  // Mesh index 3 has to turn into the final name mesh_2#2. The name written in the JSON would lead
  // to the third mesh instead.
  EXPECT_EQ(nodes.Item(0)->GetMesh(0).ToUtf8(), "mesh_2#2");
  EXPECT_EQ(nodes.Item(0)->GetChildren(0).ToUtf8(), "n#2");
  // nkMeshes refers by name, and "a#2" exists only once repeated names have been changed, so the
  // lookup has to go by the changed names.
  EXPECT_EQ(nodes.Item(1)->GetMesh(0).ToUtf8(), "a#2");
  ASSERT_EQ(d.model->constScene()->Count(), 1);
  EXPECT_EQ(d.model->constScene()->Item(0).ToUtf8(), "n");  // "scene": 1 picks the second
}

// One faulty document: what labels it in a failure message, json is the whole JSON text, and an
// empty bin stands for a blob without binary data.
struct BadCase {
  const char* what;
  std::string json;
  std::vector<uint8_t> bin;
};

TEST(GltfBlob, MalformedBlobsAreRefused) {
  // A valid mesh, so that in the extension case the required extension is the one thing to refuse.
  const std::string prims =
      R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}])";
  // Each range case oversteps by a known amount. View past buffer: 40 + 12 = 52 of 48 bytes.
  // Accessor past view: 4 positions of 12 bytes make 48 of 36. Accessor offset past view: 8 + 2 =
  // 10 of 6. In the stride case the data would fit, but a stride of 8 is shorter than the 12 bytes
  // of a position. Mode 7 is one past the last glTF mode, 6.
  const BadCase cases[] = {
      {"JSON does not parse", R"({"asset":)", Bin()},
      {"JSON is an array", "[]", Bin()},
      {"required extension", Doc(prims, R"(,"extensionsRequired":["KHR_draco_mesh_compression"])"),
       Bin()},
      {"sparse accessor",
       R"({"accessors":[{"componentType":5126,"count":3,"type":"VEC3","sparse":{"count":1}}]})",
       Bin()},
      {"external buffer", R"({"buffers":[{"byteLength":48,"uri":"a.bin"}]})", Bin()},
      {"data URI buffer",
       R"({"buffers":[{"byteLength":4,"uri":"data:application/octet-stream;base64,AAAAAA=="}]})",
       Bin()},
      {"second buffer", R"({"buffers":[{"byteLength":48},{"byteLength":4}]})", Bin()},
      {"buffer longer than BIN", R"({"buffers":[{"byteLength":52}]})", Bin()},
      {"buffer without BIN", R"({"buffers":[{"byteLength":4}]})", {}},
      {"view past buffer",
       R"({"bufferViews":[{"buffer":0,"byteOffset":40,"byteLength":12}],"buffers":[{"byteLength":48}]})",
       Bin()},
      {"accessor past view",
       R"({"accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3"}],)" +
           std::string(kViews) + "}",
       Bin()},
      {"accessor offset past view",
       R"({"accessors":[{"bufferView":1,"byteOffset":8,"componentType":5123,"count":1,"type":"SCALAR"}],)" +
           std::string(kViews) + "}",
       Bin()},
      {"view index past views",
       R"({"accessors":[{"bufferView":2,"componentType":5126,"count":1,"type":"VEC3"}],)" +
           std::string(kViews) + "}",
       Bin()},
      {"index accessor missing",
       Doc(R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":2}]}])"), Bin()},
      {"attribute accessor missing",
       Doc(R"("meshes":[{"primitives":[{"attributes":{"POSITION":5}}]}])"), Bin()},
      {"material missing",
       Doc(R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"material":0}]}])"), Bin()},
      {"bad component type",
       R"({"accessors":[{"bufferView":0,"componentType":5124,"count":1,"type":"VEC3"}],)" +
           std::string(kViews) + "}",
       Bin()},
      {"bad type",
       R"({"accessors":[{"bufferView":0,"componentType":5126,"count":1,"type":"VEC5"}],)" +
           std::string(kViews) + "}",
       Bin()},
      {"bounds of wrong length",
       R"({"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0]}],)" +
           std::string(kViews) + "}",
       Bin()},
      {"negative count", R"({"accessors":[{"componentType":5126,"count":-1,"type":"VEC3"}]})",
       Bin()},
      {"node cycle", R"({"nodes":[{"children":[1]},{"children":[2]},{"children":[0]}]})", Bin()},
      {"node is its own child", R"({"nodes":[{"children":[0]}]})", Bin()},
      {"child past nodes", R"({"nodes":[{"children":[1]}]})", Bin()},
      {"node mesh missing", R"({"nodes":[{"mesh":0}]})", Bin()},
      {"scene past scenes", R"({"scenes":[{"nodes":[]}],"scene":1})", Bin()},
      {"scene node missing", R"({"scenes":[{"nodes":[3]}]})", Bin()},
      {"translation of two numbers", R"({"nodes":[{"translation":[1,2]}]})", Bin()},
      {"mode out of range",
       Doc(R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"mode":7}]}])"), Bin()},
      {"stride shorter than element",
       R"({"accessors":[{"bufferView":0,"componentType":5126,"count":2,"type":"VEC3"}],)"
       R"("bufferViews":[{"buffer":0,"byteLength":36,"byteStride":8}],"buffers":[{"byteLength":48}]})",
       Bin()},
      {"eci centre of two numbers", R"({"extras":{"nkModel":{"eciCenter":[1,2]}}})", Bin()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Decoded d(MakeGlb(c.json, c.bin));
    EXPECT_EQ(d.model, nullptr);
    EXPECT_EQ(d.err->GetErrorCode(), 5);
    // rfind with position 0 can match at the start alone, so this checks the prefix and leaves the
    // detail after it open.
    EXPECT_EQ(d.Error().rfind("模型数据无效：", 0), 0u) << d.Error();
  }
}

TEST(GltfBlob, TooManyObjectsInOneCollection) {
  std::string nodes = R"({"nodes":[)";
  // The loop includes its upper bound and so writes 1000001 nodes, one more than the number the
  // message must mention.
  for (int i = 0; i <= 1000000; ++i) nodes += i ? ",{}" : "{}";
  nodes += "]}";
  Decoded d(MakeGlb(nodes, {}));
  EXPECT_EQ(d.model, nullptr);
  EXPECT_NE(d.Error().find("1000000"), std::string::npos) << d.Error();
}

// Every cut of a valid blob, and damaged headers, are refused cleanly.
TEST(GltfBlob, TruncatedAndDamagedHeaders) {
  const std::vector<uint8_t> good = House().Blob();
  // Length 0 is included. The header still states the full length, so a cut that loses nothing but
  // the last byte must be refused too. Every length is copied and decoded, so the time grows
  // quickly with the size of House.
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    Decoded d(cut);
    ASSERT_EQ(d.model, nullptr) << "cut at " << n;
    ASSERT_EQ(d.err->GetErrorCode(), 5);
  }
  struct Patch {
    const char* what;
    size_t at;
    uint32_t value;
  };
  // Offsets 0, 4 and 8 are the glb header's magic, version and total length; 12 and 16 are the
  // length and type of the JSON chunk. The total of 0xFFFF is too long just as long as the sample
  // stays below 65535 bytes.
  const Patch patches[] = {
      {"magic", 0, 0x46546C68},
      {"version 1", 4, 1},
      {"length too long", 8, 0xFFFF},
      {"JSON chunk type", 16, 0x4E4F534B},
      {"JSON longer than blob", 12, 0x7FFFFFFF},
      {"JSON length not 4-aligned", 12, 0},
  };
  for (const auto& p : patches) {
    SCOPED_TRACE(p.what);
    std::vector<uint8_t> bad = good;
    uint32_t v = p.value;
    // This value depends on the blob, so the 0 in the table is replaced by the real length less
    // one, which cannot be a multiple of 4. The case is found by its text; a new label has to be
    // changed in both places.
    if (std::string(p.what) == "JSON length not 4-aligned") {
      std::memcpy(&v, &bad[12], 4);
      v -= 1;
    }
    std::memcpy(&bad[p.at], &v, 4);
    Decoded d(bad);
    EXPECT_EQ(d.model, nullptr);
    EXPECT_EQ(d.err->GetErrorCode(), 5);
  }
  Decoded none(std::vector<uint8_t>{});
  EXPECT_EQ(none.model, nullptr);
  EXPECT_EQ(CNkGeoModel::FromBlob(nullptr, 0, nullptr), nullptr);  // no error object: no crash
}

// The packed form: every cut and damaged records are refused; nothing is read past the end.
TEST(GltfBlob, PackedFormRefusesDamage) {
  const std::vector<uint8_t> good = House().Blob(1);
  ASSERT_EQ(std::memcmp(good.data(), "NKGM", 4), 0);
  // Every cut below 600 bytes is tried, which takes in the header and the section table, ending at
  // 64 + 11 * 12 = 196. After that every seventh is enough and saves time.
  for (size_t n = 0; n < good.size(); n += (n < 600 ? 1 : 7)) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    Decoded d(cut);
    ASSERT_EQ(d.model, nullptr) << "cut at " << n;
  }
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, &good[at], 4);
    return v;
  };
  // Looks a tag up in the section table: the count is at 56, the entries start at 64, and each has
  // 12 bytes for tag, offset and length. The result is where the section's data begins. An unknown
  // tag gives 0, and a patch built on that would hit the header instead of the record meant.
  auto section = [&](const char* tag) {
    for (uint32_t i = 0; i < u32(56); ++i)
      if (std::memcmp(&good[64 + 12 * i], tag, 4) == 0)
        return static_cast<size_t>(u32(64 + 12 * i + 4));
    return size_t{0};
  };
  struct Patch {
    const char* what;
    size_t at;
    uint32_t value;
  };
  // The word at 4 holds the version in its low half and the flags in its high half, so both are
  // written together; flag 8 is the first bit outside the known 1, 2 and 4. Offsets after
  // section() lie in that section's first record, except in REFS: House refers to walls, roof and
  // then chimney, so the child is the third 4-byte entry, at 8. It is given the first mesh's name,
  // a valid string that no node bears.
  const Patch patches[] = {
      {"version 2", 4, 2 | (uint32_t{1} << 16)},
      {"unknown flag", 4, 1 | (uint32_t{8} << 16)},
      {"section table too long", 56, 100000},
      {"section past the end", 64 + 4, 0xFFFFFFF0u},
      {"section offset unaligned", 64 + 4, 66},
      {"accessor view past views", section("ACCS") + 4, 999},
      {"accessor count past view", section("ACCS") + 16, 1000000},
      {"accessor bounds past BNDS", section("ACCS") + 24, 0xFFFFFF00u},
      {"view past DATA", section("VIEW") + 8, 0xFFFFFF00u},
      {"string index past table", section("MESH"), 5000},
      {"primitive past PRIM", section("MESH") + 8, 999},
      {"index accessor past ACCS", section("PRIM") + 4, 999},
      {"node child names no node", section("REFS") + 8, u32(section("MESH"))},
      {"node transform flags", section("NODE") + 20, 16},
      {"string outside pool", section("STR ") + 4, 0xFFFFFF00u},
  };
  for (const auto& p : patches) {
    SCOPED_TRACE(p.what);
    std::vector<uint8_t> bad = good;
    std::memcpy(&bad[p.at], &p.value, 4);
    Decoded d(bad);
    EXPECT_EQ(d.model, nullptr);
    EXPECT_EQ(d.err->GetErrorCode(), 5);
  }
}

// The hand-made fixtures (shared accessors, unnamed and repeated names) decode alike after a
// trip through either form.
TEST(GltfBlob, FixturesDecodeAlikeInBothForms) {
  const std::vector<uint8_t> blobs[] = {
      MakeGlb(Doc(R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1},)"
                  R"({"attributes":{"POSITION":0},"indices":1}]}])"),
              Bin()),
      MakeGlb(
          Doc(R"("meshes":[{"name":"a","primitives":[{"attributes":{"POSITION":0},"indices":1}]},)"
              R"({"name":"a","primitives":[]}],"nodes":[{"mesh":1,"children":[1]},{"name":"n"}],)"
              R"("scenes":[{"nodes":[0]}])"),
          Bin()),
  };
  for (const auto& blob : blobs) {
    Decoded first(blob);
    ASSERT_NE(first.model, nullptr) << first.Error();
    std::string want = DescribeModel(*first.model);
    // Both forms are written from the first model, not one from the other, so a fault in one
    // cannot hide in the next. A name such as accessor_0#2 must come back as it is, without a
    // second suffix.
    for (int form : {1, 0}) {
      std::vector<uint8_t> again;
      ASSERT_TRUE(first.model->ToBlob(again, form));
      Decoded d(again);
      ASSERT_NE(d.model, nullptr) << d.Error();
      EXPECT_EQ(DescribeModel(*d.model), want) << "form " << form;
    }
  }
}

// The packed layout: header fields at their offsets, the section table in its order, every
// section 8-aligned inside the blob.
TEST(GltfBlob, PackedLayout) {
  const std::vector<uint8_t> b = House().Blob(1);
  // Puts the low byte first, as the packed form stores its numbers.
  auto u16 = [&](size_t at) { return uint16_t(b[at] | b[at + 1] << 8); };
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
  };
  auto f64 = [&](size_t at) {
    double v;
    std::memcpy(&v, &b[at], 8);
    return v;
  };
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "NKGM");
  EXPECT_EQ(u16(4), 1);
  EXPECT_EQ(u16(6), 7);  // ECI centre, LBH centre, matrix mode
  // The ECI centre is three doubles from 8 on and the LBH centre three from 32 on, so 48 is the
  // latter's third value. The section count at 56 and a zero word complete the 64 bytes before the
  // table.
  EXPECT_EQ(f64(8), -2.8e6);
  EXPECT_EQ(f64(32), 120.1);
  EXPECT_EQ(f64(48), 12.5);
  ASSERT_EQ(u32(56), 11u);
  EXPECT_EQ(u32(60), 0u);
  const char* const tags[] = {"STR ", "VIEW", "ACCS", "MESH", "PRIM", "ATTR",
                              "NODE", "REFS", "SCEN", "BNDS", "DATA"};
  uint32_t previous = 0;
  for (uint32_t i = 0; i < 11; ++i) {
    SCOPED_TRACE(tags[i]);
    EXPECT_EQ(std::string(b.begin() + 64 + 12 * i, b.begin() + 68 + 12 * i), tags[i]);
    uint32_t off = u32(68 + 12 * i), len = u32(72 + 12 * i);
    EXPECT_EQ(off % 8, 0u);
    // previous is the end of the section before. A gap is allowed, since alignment to 8 may need
    // padding, but an overlap is not.
    EXPECT_GE(off, previous);
    // The sum is taken in 64 bits, so a large offset cannot wrap round and seem to fit.
    EXPECT_LE(uint64_t{off} + len, b.size());
    previous = off + len;
  }
  // Record sections: 2 meshes of 16 bytes, 3 primitives of 24, 2 nodes of 28.
  EXPECT_EQ(u32(64 + 12 * 3 + 8), 2u * 16u);
  // PRIM is entry 4 of the table, so its length is at 64 + 48 + 8 = 120 and must be 72.
  EXPECT_EQ(u32(64 + 12 * 4 + 8), 3u * 24u);
  EXPECT_EQ(u32(64 + 12 * 6 + 8), 2u * 28u);
}

// ToBlob refuses what it could not read back, and leaves the buffer as it was.
TEST(GltfBlob, ToBlobRefusesDanglingReferences) {
  // This model is held by a plain pointer and released at the end. The checks between are EXPECTs,
  // which do not leave the test early, so the release is reached.
  CNkGeoModel* model = House().Model();
  model->Meshes()->Item(0)->Item(0)->SetIndices(u"nosuch");
  std::vector<uint8_t> out = {1, 2, 3};
  EXPECT_FALSE(model->ToBlob(out, 0));
  // The three bytes put in beforehand show that a refused write neither clears nor extends the
  // buffer.
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(model->GetErrorCode(), 5);
  // The fault is taken back before the next one is made, so that the next refusal is due to the
  // cycle and not to the missing accessor.
  model->Meshes()->Item(0)->Item(0)->SetIndices(nullptr);
  CglTFNodes& nodes = *model->Nodes();
  nodes.GetNode(u"chimney")->AddChildren(u"house");  // a cycle
  EXPECT_FALSE(model->ToBlob(out, 0));
  EXPECT_FALSE(model->ToBlob(out, 1));
  // The chimney had no children of its own, so child 0 is the one just added.
  nodes.GetNode(u"chimney")->RemoveChildren(0);
  model->Accessors()->Item(0)->SetDataCount(1000);  // past its view
  EXPECT_FALSE(model->ToBlob(out, 0));
  EXPECT_FALSE(model->ToBlob(out, 7));
  model->Release();
}

}  // namespace
