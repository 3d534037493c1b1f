// The writers: SaveToGLTF2 (structure, indices after removals, Draco extension, CESIUM_RTC,
// dangling references, gltf-validator on the results) and SaveToJson (glTF 1.0 dictionaries).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "nkcore/gltf.h"
#include "nkcore/testkit/GltfModelBuilder.h"
#include "nkfcu/NkHostApi.h"
#include "nkfcu/NkJson.h"

namespace {

using Json = nlohmann::ordered_json;
using nktest::GltfModelBuilder;

// The constructor copies both outputs and frees the originals at once. After a successful call
// rawJson and rawBin are stale, so tests read json and bin and use the raw pointers only to check
// that a failed call left them null.
struct Written {  // one writer call and its outputs
  bool ok = false;
  Json json;
  std::vector<uint8_t> bin;
  CMyJsonObj* rawJson = nullptr;
  uint8_t* rawBin = nullptr;
  uint32_t length = 0;
  Written(CNkGeoModel* m, bool gltf2) {
    ok = gltf2 ? m->SaveToGLTF2(rawJson, rawBin, length) : m->SaveToJson(rawJson, rawBin, length);
    // The copies must be taken before the frees below. On failure both pointers are still null and
    // json and bin stay empty.
    if (rawJson) json = rawJson->Json();
    if (rawBin) bin.assign(rawBin, rawBin + length);
    // The two outputs are released differently: the JSON object with delete, the byte block with
    // nkFreeMem.
    delete rawJson;
    nkFreeMem(rawBin);
  }
};

// A small scene with a case for each writer rule: "walls" has two primitives, "house" refers to
// three meshes, "roof" is shared by both nodes, and the boxes and the triangle use different index
// types. The rotation is 45 degrees about z as x, y, z, w, and the 24 batch values match the 24
// vertices of a box. It returns the builder, so each test makes a model of its own that it may
// change and must release.
GltfModelBuilder Fixture() {
  GltfModelBuilder b;
  b.EciCenter({-2.8e6, 4.7e6, 3.2e6})
      .Box("walls", "wall_0", {10, 8, 20}, {0, 0, 10})
      .Box("walls", "window", {1, 0.2, 1.5}, {2, 4, 3}, true, false)
      .Box("roof", "roof", {10, 8, 1}, {0, 0, 20.5}, false, true, 5125)
      .Triangles("tri", "wall_0", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, 5121)
      .Attribute("roof", 0, "_BATCHID", 5126, CglTFAccessor::SCALAR, std::vector<double>(24, 3))
      .Node("house", {"walls", "roof", "tri"}, {"chimney"}, nktest::Vec3{1, 2, 3})
      .Node("chimney", {"roof"}, {}, std::nullopt,
            std::array<double, 4>{0, 0, 0.38268343236508978, 0.92387953251128674},
            nktest::Vec3{2, 2, 2});
  return b;
}

// Gives the member names in the order they were written. That works because ordered_json keeps
// insertion order; the default json type would sort them and the order checks would mean nothing.
std::vector<std::string> Keys(const Json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

TEST(GltfWrite2, StructureOrderAndBinary) {
  // The model stays alive after the write because the binary is compared with its views further
  // down.
  CNkGeoModel* model = Fixture().Model();
  Written w(model, true);
  ASSERT_TRUE(w.ok);
  const Json& j = w.json;
  // Neither asset nor materials is among the members, so this JSON is not a complete glTF file by
  // itself; the caller has to add them.
  EXPECT_EQ(Keys(j), (std::vector<std::string>{"scene", "scenes", "nodes", "meshes", "accessors",
                                               "bufferViews", "buffers", "extensions"}));
  // "chimney" is not a root, since it is reached as a child of "house".
  EXPECT_EQ(j["scenes"][0]["nodes"], Json::array({0}));
  // "house" keeps its first mesh; the other two become child nodes appended after all nodes.
  const Json& nodes = j["nodes"];
  // Two nodes of the model plus two for the extra meshes, because a glTF 2.0 node holds a single
  // mesh. Appending them keeps the indices of the real nodes unchanged: house 0, chimney 1, then
  // roof 2 and tri 3.
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[0]["name"], "house");
  EXPECT_EQ(nodes[0]["mesh"], 0);
  // The real child comes first, then the nodes made for the second and third mesh.
  EXPECT_EQ(nodes[0]["children"], Json::array({1, 2, 3}));
  EXPECT_EQ(Keys(nodes[0]), (std::vector<std::string>{"name", "mesh", "children", "translation"}));
  EXPECT_EQ(nodes[1]["mesh"], 1);
  EXPECT_EQ(Keys(nodes[1]), (std::vector<std::string>{"name", "mesh", "rotation", "scale"}));
  // Comparing the whole object also proves that such a node has no name and no transform; it takes
  // the translation of "house" by being its child.
  EXPECT_EQ(nodes[2], (Json{{"mesh", 1}}));
  EXPECT_EQ(nodes[3], (Json{{"mesh", 2}}));
  const Json& prim = j["meshes"][0]["primitives"][0];
  EXPECT_EQ(Keys(prim), (std::vector<std::string>{"attributes", "indices", "material", "mode"}));
  EXPECT_EQ(prim["material"], "wall_0");  // the name; the tile writer turns it into an index
  EXPECT_EQ(Keys(prim["attributes"]),
            (std::vector<std::string>{"POSITION", "NORMAL", "TEXCOORD_0"}));
  // The roof was built without normals, so that key is missing, and the custom attribute follows
  // the standard ones.
  const Json& roof = j["meshes"][1]["primitives"][0]["attributes"];
  EXPECT_EQ(Keys(roof), (std::vector<std::string>{"POSITION", "TEXCOORD_0", "_BATCHID"}));
  // Binary: views in collection order, each 4-aligned, total padded; buffer = binary length.
  EXPECT_EQ(w.length % 4, 0u);
  EXPECT_EQ(j["buffers"][0]["byteLength"], w.length);
  const CglTFBufferViews& views = *model->constBufferViews();
  ASSERT_EQ(j["bufferViews"].size(), static_cast<size_t>(views.Count()));
  // End of the previous view. The next offset may lie beyond it because of padding, but never
  // before it, so views cannot overlap.
  uint64_t end = 0;
  for (int i = 0; i < views.Count(); ++i) {
    const Json& v = j["bufferViews"][static_cast<size_t>(i)];
    uint64_t off = v["byteOffset"].get<uint64_t>();
    EXPECT_EQ(off % 4, 0u);
    EXPECT_GE(off, end);
    EXPECT_EQ(v["byteLength"], views.Item(i)->ByteLength());
    // The bytes at the written offset must equal those of the model's view; this catches an offset
    // that is aligned but wrong.
    EXPECT_EQ(std::memcmp(w.bin.data() + off, views.Item(i)->Data(), views.Item(i)->ByteLength()),
              0);
    end = off + views.Item(i)->ByteLength();
  }
  // The u8 index view of the triangle is 3 bytes: the next view starts on the next multiple of 4.
  const Json& acc = j["accessors"];
  // Each accessor here starts at the beginning of its view, so byteOffset is left out and the glTF
  // default of 0 applies.
  for (const auto& a : acc) {
    EXPECT_EQ(a.contains("byteOffset"), false);
    EXPECT_TRUE(a.contains("min") && a.contains("max"));
  }
  EXPECT_EQ(j["extensions"]["CESIUM_RTC"]["center"], Json::array({-2.8e6, 4.7e6, 3.2e6}));
  model->Release();
}

// After removals the JSON index of every view is GetIndexByName, and a view nobody names is
// still written (shader and image views of the tile writer).
TEST(GltfWrite2, IndicesFollowRemovals) {
  CNkGeoModel* model = Fixture().Model();
  CglTFBufferViews& views = *model->BufferViews();
  CglTFAccessors& accessors = *model->Accessors();
  // Drop the window primitive with its accessors and views, as the tile merge does.
  CglTFMesh* walls = model->Meshes()->GetMesh(u"walls");
  // The second primitive of "walls" is the window. Removing it leaves its accessors and views in
  // the model, since a primitive only refers to them by name, so they have to be collected and
  // removed one by one.
  std::unique_ptr<CglTFPrimitive> window = walls->RemovePrimitive(walls->Item(1));
  std::vector<CNkString> gone;
  gone.emplace_back(window->Indices());
  CNkString a, k;
  // i runs over groups although its limit is the number of attributes. That works because the
  // window has one attribute in each group it uses, hence index 0, and the groups it uses are the
  // first ones of EGroup.
  for (int i = 0; i < window->Attributes()->TotalCount(); ++i)
    if (window->Attributes()->Get(CglTFPrimitiveAttributes::EGroup(i), 0, a, k)) gone.push_back(a);
  for (const auto& name : gone) {
    CglTFAccessor* acc = accessors.GetAccessor(name.c_str());
    ASSERT_NE(acc, nullptr) << name.ToUtf8();
    // The view goes first, since its name is read from the accessor, which the next line destroys.
    views.RemoveBufferView(views.GetBufferView(acc->BufferView())).reset();
    accessors.RemoveAccessor(acc).reset();
  }
  // The view takes this block over, so it comes from malloc and is not freed here. Its length of 5
  // is no multiple of 4, so the end of the binary needs padding as well.
  auto* text = static_cast<uint8_t*>(std::malloc(5));
  std::memcpy(text, "void;", 5);
  // The view was added without a name; the one returned is the only way to recognise it in the
  // JSON below.
  CNkString shader = views.AddBufferView(std::make_unique<CglTFBufferView>(text, 5, true, 0));
  Written w(model, true);
  ASSERT_TRUE(w.ok);
  // Ties three things together for each view: its place in the collection, the answer of
  // GetIndexByName and the JSON entry at that index.
  for (int i = 0; i < views.Count(); ++i) {
    const CNkString& name = views.Item(i)->Name();
    int at = views.GetIndexByName(name.c_str());
    EXPECT_EQ(w.json["bufferViews"][static_cast<size_t>(at)]["name"], name.ToUtf8());
  }
  // Views are appended and nothing was removed after this one, so it must be the last entry.
  const Json& last = w.json["bufferViews"].back();
  EXPECT_EQ(last["name"], shader.ToUtf8());
  EXPECT_FALSE(last.contains("target"));  // target 0 is left out
  for (const auto& acc : w.json["accessors"]) {
    // In this fixture an accessor and its view carry the same name, so an index left over from
    // before the removals would show up as a name that does not match.
    int v = acc["bufferView"].get<int>();
    EXPECT_EQ(views.Item(v)->Name().ToUtf8(), acc["name"].get<std::string>());
  }
  model->Release();
}

TEST(GltfWrite2, DracoExtensionShape) {
  CNkGeoModel* model = GltfModelBuilder().Box("m", "wall", {1, 1, 1}, {0, 0, 0}).Model();
  CglTFPrimitive* p = model->Meshes()->Item(0)->Item(0);
  // A Draco primitive keeps its accessors for type, count and bounds, but their data lives in the
  // compressed view. So each plain view is dropped and the reference to it cleared.
  for (int i = 0; i < model->Accessors()->Count(); ++i) {
    CglTFAccessor* acc = model->Accessors()->Item(i);
    // This must come before SetBufferView(nullptr), which wipes the name needed for the lookup.
    model->BufferViews()
        ->RemoveBufferView(model->BufferViews()->GetBufferView(acc->BufferView()))
        .reset();
    acc->SetBufferView(nullptr);
  }
  auto* bytes = static_cast<uint8_t*>(std::malloc(10));
  std::memset(bytes, 7, 10);
  // All other views are gone, so this one gets index 0, the value expected in the extension. The
  // writer does not decode the bytes, so any filler will do.
  CNkString draco =
      model->BufferViews()->AddBufferView(std::make_unique<CglTFBufferView>(bytes, 10, true, 0));
  // The attribute ids in the extension are positions in this list: POSITION 0, NORMAL 1,
  // TEXCOORD_0 2.
  p->SetDracoBufferView(draco.c_str(),
                        {CNkString(u"POSITION"), CNkString(u"NORMAL"), CNkString(u"TEXCOORD_0")});
  Written w(model, true);
  ASSERT_TRUE(w.ok);
  const Json& prim = w.json["meshes"][0]["primitives"][0];
  EXPECT_EQ(prim["extensions"]["KHR_draco_mesh_compression"],
            (Json{{"bufferView", 0},
                  {"attributes", {{"POSITION", 0}, {"NORMAL", 1}, {"TEXCOORD_0", 2}}}}));
  for (const auto& a : w.json["accessors"]) EXPECT_FALSE(a.contains("bufferView"));
  // The 10 bytes are padded to the next multiple of 4.
  EXPECT_EQ(w.length, 12u);
  // The glb blob keeps the Draco view and keys.
  std::vector<uint8_t> blob;
  ASSERT_TRUE(model->ToBlob(blob, 0));
  CNkGeoModel* back = CNkGeoModel::FromBlob(blob.data(), blob.size(), nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(nktest::DescribeModel(*back), nktest::DescribeModel(*model));
  back->Release();
  model->Release();
}

TEST(GltfWrite2, CesiumRtcOnlyBeyondOneMillimetre) {
  struct Case {
    double c[3];
    bool written;
  };
  // The limit applies to the length of the vector, not to single axes. Two components of 0.0006
  // give about 0.00085, below 0.001, while three give about 0.00104, above it, although no single
  // component reaches 0.001.
  const Case cases[] = {{{0.0009, 0, 0}, false},
                        {{0.0011, 0, 0}, true},
                        {{0, 0.0006, 0.0006}, false},
                        {{0.0006, 0.0006, 0.0006}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.c[0]);
    CNkGeoModel* model = GltfModelBuilder().Box("m", "wall", {1, 1, 1}, {0, 0, 0}).Model();
    model->SetECICenter(c.c);
    // One model goes through both writers in turn, so this also relies on a save leaving the
    // centre as it was.
    for (bool gltf2 : {true, false}) {
      Written w(model, gltf2);
      ASSERT_TRUE(w.ok);
      // Nothing else in this model needs an extension, so the presence of the member alone shows
      // whether the centre was written.
      EXPECT_EQ(w.json.contains("extensions"), c.written);
    }
    model->Release();
  }
}

// Dangling accessor or view references fail with nothing to free; empty references and
// references to missing nodes or meshes are left out.
TEST(GltfWrite, DanglingAndEmptyReferences) {
  // One way to damage the fixture and whether the writers must still succeed; what names the case
  // in the failure output.
  struct Case {
    const char* what;
    std::function<void(CNkGeoModel*)> damage;
    bool ok;
  };
  const Case cases[] = {
      {"index accessor missing",
       [](CNkGeoModel* m) { m->Meshes()->Item(0)->Item(0)->SetIndices(u"x"); }, false},
      {"attribute accessor missing",
       [](CNkGeoModel* m) {
         m->Meshes()->Item(0)->Item(0)->Attributes()->SetNormalAccessor(0, u"x", nullptr);
       },
       false},
      {"view missing", [](CNkGeoModel* m) { m->Accessors()->Item(0)->SetBufferView(u"x"); }, false},
      {"Draco view missing",
       [](CNkGeoModel* m) { m->Meshes()->Item(0)->Item(0)->SetDracoBufferView(u"x", {}); }, false},
      {"unknown component type",
       [](CNkGeoModel* m) { m->Accessors()->Item(0)->SetComponentType(1); }, false},
      {"empty attribute accessor",
       [](CNkGeoModel* m) {
         m->Meshes()->Item(0)->Item(0)->Attributes()->SetNormalAccessor(0, u"", nullptr);
       },
       true},
      {"missing mesh and child and root",
       [](CNkGeoModel* m) {
         m->Nodes()->Item(0)->AddMesh(u"nosuch");
         m->Nodes()->Item(0)->AddChildren(u"nosuch");
         m->Scene()->AddItem(u"nosuch");
         m->Scene()->AddItem(u"");
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool gltf2 : {true, false}) {
      // The damage changes the model, so each writer gets a new one.
      CNkGeoModel* model = Fixture().Model();
      c.damage(model);
      Written w(model, gltf2);
      EXPECT_EQ(w.ok, c.ok);
      if (!c.ok) {
        // Written frees its outputs without resetting these pointers, so null here means that the
        // writer handed out nothing.
        EXPECT_EQ(w.rawJson, nullptr);
        EXPECT_EQ(w.rawBin, nullptr);
        // The failing cases share one error code, whichever reference or type was at fault.
        EXPECT_EQ(model->GetErrorCode(), 5);
      } else if (gltf2) {
        EXPECT_EQ(w.json["scenes"][0]["nodes"], Json::array({0}));
        // "chimney" plus the nodes for the second and third mesh. Had the missing child or the
        // missing mesh been written, there would be more than three.
        EXPECT_EQ(w.json["nodes"][0]["children"].size(), 3u);
        // Only the case with the empty accessor must lose NORMAL. In the other passing case the
        // key is present, the comparison of the name is false, and so the whole condition stays
        // false.
        EXPECT_FALSE(w.json["meshes"][0]["primitives"][0]["attributes"].contains("NORMAL") &&
                     std::string(c.what) == "empty attribute accessor");
      } else {
        // glTF 1.0 refers to nodes by name, so the root appears as "house" and not as index 0.
        EXPECT_EQ(w.json["scenes"]["defaultScene"]["nodes"], Json::array({"house"}));
      }
      model->Release();
    }
  }
}

TEST(GltfWrite1, DictionariesByName) {
  CNkGeoModel* model = Fixture().Model();
  Written w(model, false);
  ASSERT_TRUE(w.ok);
  const Json& j = w.json;
  // As in the 2.0 output there is no asset or materials member; here there is no default scene
  // entry either, and Gltf1Glb adds all three.
  EXPECT_EQ(Keys(j), (std::vector<std::string>{"accessors", "bufferViews", "buffers", "meshes",
                                               "nodes", "scenes", "extensions"}));
  const Json& pos = j["accessors"]["walls_0_POSITION"];
  EXPECT_EQ(Keys(pos), (std::vector<std::string>{"bufferView", "byteOffset", "byteStride",
                                                 "componentType", "count", "type", "min", "max"}));
  EXPECT_EQ(pos["bufferView"], "walls_0_POSITION");
  // In glTF 1.0 a stride of 0 means tightly packed elements.
  EXPECT_EQ(pos["byteStride"], 0);
  const Json& view = j["bufferViews"]["walls_0_POSITION"];
  EXPECT_EQ(view["buffer"], "binary_glTF");
  EXPECT_EQ(view["target"], 34962);
  // The uri is an empty data URI because the bytes travel separately in the binary block;
  // byteLength is the padded length of that block.
  EXPECT_EQ(j["buffers"]["binary_glTF"],
            (Json{{"type", "arraybuffer"}, {"byteLength", w.length}, {"uri", "data:,"}}));
  const Json& mesh = j["meshes"]["walls"];
  EXPECT_EQ(mesh["name"], "walls");
  EXPECT_EQ(mesh["primitives"][0]["attributes"]["POSITION"], "walls_0_POSITION");
  EXPECT_EQ(mesh["primitives"][0]["indices"], "walls_0_indices");
  EXPECT_EQ(mesh["primitives"][0]["material"], "wall_0");
  const Json& house = j["nodes"]["house"];
  // A glTF 1.0 node may list several meshes, so no helper nodes are made and the children stay as
  // the model has them.
  EXPECT_EQ(house["meshes"], Json::array({"walls", "roof", "tri"}));
  EXPECT_EQ(house["children"], Json::array({"chimney"}));
  // The JSON library compares integers and floating-point numbers by value, so 2 matches a written
  // 2.0.
  EXPECT_EQ(j["nodes"]["chimney"]["scale"], Json::array({2, 2, 2}));
  // The inner braces around "house" form an array with one element, while the pairs around them
  // become objects.
  EXPECT_EQ(j["scenes"], (Json{{"defaultScene", {{"nodes", {"house"}}}}}));
  EXPECT_EQ(w.length % 4, 0u);
  model->Release();
}

// ---- gltf-validator

std::string RunValidator(const std::vector<uint8_t>& glb) {
  // Returns the validator's issues as JSON text, or a plain message. Problems turns a message that
  // is not JSON into a problem, so a missing variable fails the test and does not skip it.
  const char* npm = std::getenv("NK_NPM_DIR");
  if (!npm) return "NK_NPM_DIR not set";
  auto dir = std::filesystem::temp_directory_path();
  auto file = dir / "model.glb";
  auto script = dir / "validate.js";
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before node starts. The script below is written the same way.
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(glb.data()), static_cast<std::streamsize>(glb.size()));
  std::ofstream(script)
      << "const v = require(process.argv[2] + '/node_modules/gltf-validator');\n"
         "const data = new Uint8Array(require('fs').readFileSync(process.argv[3]));\n"
         "v.validateBytes(data, {maxIssues: 200})\n"
         "  .then(r => console.log(JSON.stringify(r.issues)))\n"
         "  .catch(e => { console.log('failed: ' + e); process.exit(2); });\n";
  // The error output is merged into the text, so a missing module or a node crash ends up in the
  // test's message. The quotes keep paths with spaces in one piece.
  std::string cmd = "node '" + script.string() + "' '" + npm + "' '" + file.string() + "' 2>&1";
  std::string out;
  // The exit status is not looked at; the text alone decides, and a script failure prints a line
  // that is not JSON.
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Errors and warnings of the report, leaving out what the tile format uses on purpose.
std::vector<std::string> Problems(const std::string& report) {
  Json issues;
  std::string err;
  // The raw text is passed on as the only problem, so the failure shows what node printed.
  if (!NkParseJson(report, issues, err)) return {"no report: " + report};
  std::vector<std::string> out;
  for (const auto& m : issues["messages"]) {
    std::string code = m["code"].get<std::string>();
    if (m["severity"].get<int>() > 1) continue;     // infos and hints
    if (code == "UNSUPPORTED_EXTENSION") continue;  // CESIUM_RTC is not the validator's
    // Not every issue has a pointer, so it is read with an empty default, while code and message
    // are required.
    out.push_back(code + " " + m.value("pointer", std::string()) + " " +
                  m["message"].get<std::string>());
  }
  return out;
}

TEST(GltfValidator, WriterOutputIsValidGltf2) {
  struct Case {
    const char* what;
    GltfModelBuilder builder;
  };
  // These cover what changes the layout of the output: a node split into several, source data
  // sharing one interleaved view, and wide indices with neither material nor texture coordinates.
  const Case cases[] = {
      {"house with three meshes on a node", Fixture()},
      {"interleaved source",
       GltfModelBuilder().Interleave(true).Box("m", "wall", {1, 2, 3}, {0, 0, 0}).Node("n", {"m"})},
      {"32-bit indices and no uvs", GltfModelBuilder()
                                        .Box("m", "", {1, 2, 3}, {0, 0, 0}, true, false, 5125)
                                        .Node("n", {"m"}, {}, nktest::Vec3{0, 0, 5})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> problems = Problems(RunValidator(c.builder.ValidatorGlb()));
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
  }
  // The harness sees faults: bounds that do not cover the data and an unaligned BIN chunk.
  std::vector<uint8_t> bin(36, 0);
  const float x = 5;
  // The first x becomes 5 while the JSON below declares a maximum of 1, so the stated bounds do
  // not cover the data.
  std::memcpy(bin.data(), &x, 4);
  const std::string json =
      R"({"asset":{"version":"2.0"},"accessors":[{"bufferView":0,"componentType":5126,"count":3,)"
      R"("type":"VEC3","min":[0,0,0],"max":[1,0,0]}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
      R"("buffers":[{"byteLength":36}],"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}]})";
  std::vector<std::string> problems = Problems(RunValidator(nktest::MakeGlb(json, bin)));
  // Without this check an empty result from a harness that sees nothing would look the same as
  // valid files in the cases above.
  ASSERT_FALSE(problems.empty());
  EXPECT_NE(problems[0].find("ACCESSOR_MAX_MISMATCH"), std::string::npos) << problems[0];
}

}  // namespace

namespace {

// The glTF 1.0 binary that glTF 1.0 tile bodies carry: a 20-byte header (version 1, format 0),
// the JSON padded with spaces, then the binary; asset, scene and a plain material per name added.
std::vector<uint8_t> Gltf1Glb(CNkGeoModel* model) {
  Written w(model, false);
  // A failed write gives an empty vector, which the caller checks before it goes on.
  if (!w.ok) return {};
  Json j = w.json;
  j["asset"] = {{"version", "1.0"},
                {"premultipliedAlpha", true},
                {"profile", {{"api", "WebGL"}, {"version", "1.0.2"}}}};
  j["scene"] = "defaultScene";
  j["extensionsUsed"] = Json::array({"KHR_binary_glTF"});
  // Primitives refer to materials by name, so each name used needs an entry. Being keyed by name,
  // the object takes repeats once: "wall_0" is used by "walls" and "tri" but gets one entry.
  Json materials = Json::object();
  for (auto& [name, mesh] : j["meshes"].items())
    for (auto& p : mesh["primitives"])
      if (p.contains("material"))
        materials[p["material"].get<std::string>()] = {{"values", Json::object()}};
  j["materials"] = materials;
  std::string text;
  NkWriteJson(j, text);
  // The outer remainder turns 4 into 0 when the text already fits: 10 characters get 2 spaces, 8
  // get none. The header is 20 bytes, so the binary then starts on a multiple of 4.
  text.append((4 - text.size() % 4) % 4, ' ');
  std::vector<uint8_t> out;
  // Writes the lowest byte first whatever the byte order of the machine, as the format requires.
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // Written lowest byte first, this gives the characters "glTF".
  put(0x46546C67);
  put(1);
  // The total length counts the header, the padded JSON and the binary.
  put(static_cast<uint32_t>(20 + text.size() + w.bin.size()));
  // The JSON length includes the padding spaces, since a reader finds the binary at 20 plus this
  // value.
  put(static_cast<uint32_t>(text.size()));
  put(0);
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), w.bin.begin(), w.bin.end());
  return out;
}

}  // namespace

// Feeds the 1.0 output to an independent reader: the model is written, wrapped by Gltf1Glb,
// upgraded by gltf-pipeline, and the counts that come back are compared with the model.
TEST(GltfWrite1, ReadByGltfPipeline) {
  const char* npm = std::getenv("NK_NPM_DIR");
  ASSERT_NE(npm, nullptr);
  CNkGeoModel* model = Fixture().Model();
  std::vector<uint8_t> glb = Gltf1Glb(model);
  // Read before the release below, after which the model must not be touched.
  const int accessors = model->constAccessors()->Count();
  model->Release();
  ASSERT_FALSE(glb.empty());
  auto dir = std::filesystem::temp_directory_path();
  auto file = dir / "model1.glb";
  auto script = dir / "pipeline.js";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(glb.data()), static_cast<std::streamsize>(glb.size()));
  // gltf-pipeline reads the version-1 binary and upgrades it to glTF 2.0; we count what came
  // through.
  std::ofstream(script)
      << "const p = require(process.argv[2] + '/node_modules/gltf-pipeline');\n"
         "const data = require('fs').readFileSync(process.argv[3]);\n"
         "p.glbToGltf(data).then(r => { const g = r.gltf;\n"
         "  console.log(JSON.stringify({version: g.asset.version, meshes: g.meshes.length,\n"
         "    nodes: g.nodes.length, accessors: g.accessors.length})); })\n"
         "  .catch(e => { console.log('failed: ' + e); process.exit(2); });\n";
  std::string cmd = "node '" + script.string() + "' '" + npm + "' '" + file.string() + "' 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  Json r;
  std::string err;
  // If node or the script failed, the output is not JSON and is shown as the message.
  ASSERT_TRUE(NkParseJson(out, r, err)) << out;
  EXPECT_EQ(r["version"], "2.0");
  EXPECT_EQ(r["meshes"], 3);
  EXPECT_EQ(r["nodes"], 4);  // the upgrade gives "house"'s second and third mesh child nodes
  // The upgrade must neither drop nor merge accessors, so the count equals the one taken from the
  // model.
  EXPECT_EQ(r["accessors"], accessors);
}
