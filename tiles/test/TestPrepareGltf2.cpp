// The glTF 2.0 form of the material document: arrays in member order, names replaced by
// indices, and the names nothing resolves left as they are.
#include <gtest/gtest.h>

#include "body_kit/ModelViews.h"
#include "gltf2/PrepareGltf2.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkRef.h"

namespace {

using nktiles::Json;

struct Fixture {
  CNkRef<CNkGeoModel> model{CNkGeoModel::Create()};
  nktiles::MaterialDocument doc;
  CNkString shaderFs, shaderVs, image;
  Fixture() {
    const char bytes[] = "x";
    nktiles::AddCopiedView(model.get(), bytes, 1, 34962);  // bufferView_0: some geometry
    shaderFs = nktiles::AddCopiedView(model.get(), bytes, 1, 0);
    shaderVs = nktiles::AddCopiedView(model.get(), bytes, 1, 0);
    image = nktiles::AddCopiedView(model.get(), bytes, 1, 0);
    doc.Json() = Json::parse(R"({
      "materials": {
        "m0": {"extensions": {"KHR_techniques_webgl": {"technique": "tech",
               "values": {"u_diffuse": {"name": "t1", "texCoord": 0}, "u_other": {"name": "none"},
                          "u_color": [1, 0, 0, 1]}}}, "name": "m0", "technique": "tech"}},
      "techniques": {"tech": {"program": "pm0", "attributes": {}}},
      "programs": {"pm0": {"fragmentShader": "GLFS0", "vertexShader": "GLVS1"}},
      "shaders": {"GLFS0": {"type": 35632, "bufferView": ")" +
                             shaderFs.ToUtf8() + R"("},
                  "GLVS1": {"type": 35633, "bufferView": ")" +
                             shaderVs.ToUtf8() + R"("}},
      "textures": {"t0": {"source": "a_jpg", "sampler": "sm0"},
                   "t1": {"source": "b_png", "sampler": "sm0",
                          "extensions": {"KHR_texture_basisu": {"source": "b_pngKTX2"}}}},
      "images": {"a_jpg": {"name": "a_jpg", "uri": "../../images/t0.jpg"},
                 "b_png": {"name": "b_png", "bufferView": ")" +
                             image.ToUtf8() + R"(",
                           "mimeType": "image/png"},
                 "b_pngKTX2": {"uri": "../../images/t1.ktx2"}},
      "samplers": {"sm0": {"magFilter": 9729}}
    })");
  }
};

TEST(PrepareGltf2, ArraysAndIndices) {
  Fixture f;
  Json out = Json::parse(R"({"meshes":[{"primitives":[{"material":"m0"},{"material":"gone"},{}]}],
                              "extensions":{"CESIUM_RTC":{"center":[1,2,3]}}})");
  nktiles::PrepareGltf2Json(f.model.get(), out, f.doc);
  const Json& khr = out["extensions"]["KHR_techniques_webgl"];
  EXPECT_TRUE(out["extensions"].contains("CESIUM_RTC"));  // what was there stays
  // images in member order; a view name becomes the view's index
  EXPECT_EQ(out["images"][0]["uri"], "../../images/t0.jpg");
  EXPECT_EQ(out["images"][1]["bufferView"], 3);
  EXPECT_EQ(out["textures"][0]["source"], 0);
  EXPECT_EQ(out["textures"][1]["source"], 1);
  EXPECT_EQ(out["textures"][1]["sampler"], 0);
  EXPECT_EQ(out["textures"][1]["extensions"]["KHR_texture_basisu"]["source"], 2);
  EXPECT_EQ(out["samplers"], Json::parse(R"([{"magFilter":9729}])"));
  EXPECT_EQ(khr["shaders"][0]["bufferView"], 1);
  EXPECT_EQ(khr["shaders"][1]["bufferView"], 2);
  EXPECT_EQ(khr["programs"][0], Json::parse(R"({"fragmentShader":0,"vertexShader":1})"));
  EXPECT_EQ(khr["techniques"][0]["program"], 0);
  const Json& mat = out["materials"][0]["extensions"]["KHR_techniques_webgl"];
  EXPECT_EQ(mat["technique"], 0);
  // a texture reference keeps its other members, loses "name" and gains "index"
  EXPECT_EQ(mat["values"]["u_diffuse"], Json::parse(R"({"texCoord":0,"index":1})"));
  EXPECT_EQ(mat["values"]["u_other"], Json::parse(R"({"name":"none"})"));
  EXPECT_EQ(mat["values"]["u_color"], Json::parse("[1,0,0,1]"));
  const Json& prims = out["meshes"][0]["primitives"];
  EXPECT_EQ(prims[0]["material"], 0);
  EXPECT_EQ(prims[1]["material"], "gone");  // no converted material of that name
  EXPECT_FALSE(prims[2].contains("material"));
}

TEST(PrepareGltf2, MissingAndEmptyDictionaries) {
  CNkRef<CNkGeoModel> model(CNkGeoModel::Create());
  nktiles::MaterialDocument doc;
  doc.Json() = Json::parse(R"({"samplers":{},"programs":{"pm0":{"vertexShader":"GLVS0"}}})");
  Json out = Json::object();
  nktiles::PrepareGltf2Json(model.get(), out, doc);
  EXPECT_FALSE(out.contains("images"));
  EXPECT_FALSE(out.contains("materials"));
  EXPECT_EQ(out["samplers"], Json::array());  // an empty dictionary writes an empty array
  const Json& khr = out["extensions"]["KHR_techniques_webgl"];
  EXPECT_FALSE(khr.contains("shaders"));
  // a program without HLSL shaders has nothing more to convert; an unknown shader name stays
  EXPECT_EQ(khr["programs"], Json::parse(R"([{"vertexShader":"GLVS0"}])"));
}

}  // namespace
