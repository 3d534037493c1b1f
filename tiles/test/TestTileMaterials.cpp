// The material step: names in the document (programs, shaders, samplers, image keys), the
// glTF 1.0 and 2.0 forms, images by URI, embedded or written to a folder, KTX2 images, pruned
// attributes, and the errors of a missing material, technique or texture.
#include <gtest/gtest.h>

#include "BodyTestKit.h"
#include "materials/TileMaterials.h"
#include "nkcore/testkit/GltfModelBuilder.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkJson.h"

namespace {

using bodytest::Json;
using nktest::GltfModelBuilder;

// Namespace-scope initialization registers the environment before main runs the tests; kInstall
// exists only to trigger that call. GoogleTest takes ownership of the environment, so nothing here
// deletes it.
const auto* const kInstall =
    ::testing::AddGlobalTestEnvironment(new bodytest::InstallEnvironment(true));

// The state of one build. Repeated Add calls extend the same doc and model, so names such as "pm0"
// and "sm0" count on within one Build and restart in the next. ctx.errorOut points into the object
// itself, so a copy would still report to the original's handle.
struct Build {
  CNkRef<CNkDataset> dataset;
  nktiles::TileBuildContext ctx;
  nktiles::MaterialDocument doc;
  CNkRef<CNkGeoModel> model{CNkGeoModel::Create()};
  NkErrorHandle error = 0;
  explicit Build(uint32_t version, bool withTile = true) {
    // Function-local static: the first Build creates the database and later ones reuse it, each
    // opening its own dataset on the file.
    static const bodytest::SmallDb db = bodytest::MakeSmallDb("materials");
    dataset = bodytest::OpenDataset("materials", db.file);
    // release() hands the reference over to ctx; otherwise the temporary CNkRef would drop it at
    // the end of this statement.
    ctx.setOfTileset = bodytest::OpenSet(dataset.get(), 1).release();
    if (withTile) ctx.tile = bodytest::OpenTile(ctx.setOfTileset, 1).release();
    ctx.version = version;
    ctx.errorOut = &error;
  }
  ~Build() { NkErrorUtils::CloseError(error); }
  // Callers that do not care about the batch-id flags may pass NULL; the locals then stand in, so
  // AddMaterials gets a valid pointer for both. A failure leaves its handle in error, which is not
  // reset between calls.
  bool Add(const char16_t* name, bool* batch = nullptr, bool* underscore = nullptr) {
    bool b = false, u = false;
    const bool ok = nktiles::AddMaterials(ctx, model.get(), nullptr, name, batch ? batch : &b,
                                          underscore ? underscore : &u, doc);
    return ok;
  }
  const Json& J() { return doc.Json(); }
};

TEST(TileMaterials, Gltf2MaterialTechniqueProgramAndShaders) {
  Build b(512);
  bool batch = false, underscore = false;
  ASSERT_TRUE(b.Add(u"Wall", &batch, &underscore)) << bodytest::Describe(b.error);
  EXPECT_TRUE(batch);
  EXPECT_TRUE(underscore);  // nk_colored reads "_BATCHID"
  const Json& wall = b.J()["materials"]["Wall"];
  EXPECT_EQ(wall["name"], "Wall");
  EXPECT_EQ(wall["technique"], "nk_colored");
  EXPECT_EQ(wall["extensions"]["KHR_techniques_webgl"]["technique"], "nk_colored");
  EXPECT_EQ(b.J()["techniques"]["nk_colored"]["program"], "pm0");
  // glTF 2.0 programs start empty and get the two GL shaders, fragment shader first.
  EXPECT_EQ(b.J()["programs"]["pm0"],
            Json::parse(R"({"fragmentShader":"GLFS0","vertexShader":"GLVS1"})"));
  const Json& fs = b.J()["shaders"]["GLFS0"];
  // 35632 is GL_FRAGMENT_SHADER and 35633 GL_VERTEX_SHADER. Both shaders draw on one counter,
  // which is why the vertex shader is GLVS1 and not GLVS0.
  EXPECT_EQ(fs["type"], 35632);
  EXPECT_EQ(b.J()["shaders"]["GLVS1"]["type"], 35633);
  const CglTFBufferView* view = b.model->BufferViews()->GetBufferView(
      CNkString::FromUtf8(fs["bufferView"].get<std::string>()).c_str());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Target(), 0u);
  // The view holds raw bytes, so the string is built with an explicit count: 23 for the precision
  // line with its newline, plus the first character of the source that follows.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(view->Data()), 24),
            "precision highp float;\nu");

  // The same material again adds nothing and answers its batch-id flags from the first time.
  const std::string before = b.J().dump();
  // Cleared so that the values checked below can only come from the second call.
  batch = underscore = false;
  ASSERT_TRUE(b.Add(u"Wall", &batch, &underscore));
  EXPECT_TRUE(batch);
  EXPECT_TRUE(underscore);
  EXPECT_EQ(b.J().dump(), before);
  // One view for each of the two shaders; storing them again would make four.
  EXPECT_EQ(b.model->BufferViews()->Count(), 2);
}

TEST(TileMaterials, Gltf1FormsAndHlslMembersRemoved) {
  Build b(256);
  ASSERT_TRUE(b.Add(u"bare")) << bodytest::Describe(b.error);
  const Json& program = b.J()["programs"]["pm0"];
  // The stored program's "d3dfs" and "d3dvs" go, having no HLSL text.
  EXPECT_EQ(
      program,
      Json::parse(
          R"({"attributes":["a_position"],"fragmentShader":"GLFS0","vertexShader":"GLVS1"})"));
  const Json& vs = b.J()["shaders"]["GLVS1"];
  // The glTF 1.0 form keeps a uri member holding an empty data URI, while the text itself is found
  // through the KHR_binary_glTF buffer view.
  EXPECT_EQ(vs["uri"], "data:,");
  EXPECT_TRUE(vs["extensions"]["KHR_binary_glTF"]["bufferView"].is_string());
  EXPECT_EQ(b.J()["materials"]["bare"]["technique"], "nk_bare");
  EXPECT_FALSE(b.J()["materials"]["bare"].contains("extensions"));
  EXPECT_TRUE(b.J()["techniques"]["nk_bare"].contains("parameters"));  // the glTF 1.0 form
}

TEST(TileMaterials, TexturesImagesAndSamplers) {
  Build b(512);
  ASSERT_TRUE(b.Add(u"roof")) << bodytest::Describe(b.error);
  ASSERT_TRUE(b.Add(u"pair")) << bodytest::Describe(b.error);
  const Json& t = b.J()["textures"];
  EXPECT_EQ(t["brick"], Json::parse(R"({"format":6408,"internalFormat":6408,"target":3553,)"
                                    R"("type":5121,"source":"brick_png","sampler":"sm0"})"));
  // Samplers are shared by value across materials added to one document: brick and brick2 both use
  // sm0, while glass, with magFilter 9728 (GL_NEAREST) instead of 9729 (GL_LINEAR), gets sm1.
  EXPECT_EQ(t["brick2"]["sampler"], "sm0");  // the same four numbers share a sampler
  EXPECT_EQ(t["glass"]["sampler"], "sm1");
  EXPECT_EQ(t["glass"]["source"], "glass");
  EXPECT_EQ(b.J()["samplers"]["sm0"],
            Json::parse(R"({"magFilter":9729,"minFilter":9987,"wrapS":10497,"wrapT":10497})"));
  EXPECT_EQ(b.J()["samplers"]["sm1"]["magFilter"], 9728);
  EXPECT_EQ(b.J()["images"]["brick_png"],
            Json::parse(R"({"name":"brick_png","uri":"../../images/brick.png"})"));
  EXPECT_EQ(b.J()["images"]["brick2_jpg"]["uri"], "../../images/brick2.jpg");
  EXPECT_EQ(b.J()["images"]["glass"]["uri"], "../../images/glass.jpg");  // no "_": jpg
  EXPECT_FALSE(b.J()["images"].contains("brick_pngKTX2"));
}

TEST(TileMaterials, BlockImagesAndKtx2) {
  for (uint32_t version : {512u, 256u}) {
    SCOPED_TRACE(version);
    Build b(version, false);  // no tile: a block glb
    // Starts true so that the false expected below proves the flag was written.
    bool batch = true;
    ASSERT_TRUE(b.Add(u"ktx", &batch)) << bodytest::Describe(b.error);
    EXPECT_FALSE(batch);  // no batch ids without a tile
    // Without a tile the image folder is one level up, against two for the tile builds of the
    // other tests.
    EXPECT_EQ(b.J()["images"]["tiled_png"]["uri"], "../images/tiled.png");
    // The KTX2 image is an addition for version 512 only: the PNG entry stays, and the texture
    // names the second image through KHR_texture_basisu.
    EXPECT_EQ(b.J()["images"].contains("tiled_pngKTX2"), version == 512);
    EXPECT_EQ(b.J()["textures"]["tiled"].contains("extensions"), version == 512);
    if (version == 512) {
      EXPECT_EQ(b.J()["images"]["tiled_pngKTX2"], Json::parse(R"({"uri":"../images/tiled.ktx2"})"));
      EXPECT_EQ(b.J()["textures"]["tiled"]["extensions"]["KHR_texture_basisu"]["source"],
                "tiled_pngKTX2");
    }
  }
}

TEST(TileMaterials, EmbeddedImagesAndTextureFolder) {
  const std::filesystem::path folder = bodytest::Folder("textures");
  // ctx keeps only a char pointer into this string, so it must outlive each Build of the loop.
  const std::string folderArg = folder.string() + "/";  // trailing separators are dropped
  for (uint32_t version : {512u, 256u}) {
    SCOPED_TRACE(version);
    Build b(version);
    b.ctx.embed = true;
    b.ctx.textureFolder = folderArg.c_str();
    ASSERT_TRUE(b.Add(u"roof")) << bodytest::Describe(b.error);
    const Json& image = b.J()["images"]["brick_png"];
    // Constrains version 512 only, where an embedded image must have no uri; for 256 the condition
    // is false at once, and the placeholder uri is checked below.
    EXPECT_FALSE(version == 512 && image.contains("uri"));
    const Json& ref = version == 512 ? image : image["extensions"]["KHR_binary_glTF"];
    EXPECT_EQ(ref["mimeType"], "image/png");
    if (version == 256) {
      EXPECT_EQ(image["uri"], "data:,");
    }
    const CglTFBufferView* view = b.model->BufferViews()->GetBufferView(
        CNkString::FromUtf8(ref["bufferView"].get<std::string>()).c_str());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(view->Data(), view->Data() + view->ByteLength()),
              bodytest::TinyPng());
    EXPECT_EQ(bodytest::ReadFile(folder / "brick.png"), bodytest::TinyPng());
  }
}

// A key is the file name with each '.' turned into '_', case kept. The extension is then read back
// from the key as the text after its last '_': "a.b.GIF" gives "a_b_GIF", then "GIF". With no '_'
// past the start it is "jpg", and an extension that is no known image type, like the "a" of
// "tree_a", gets image/jpeg.
TEST(TileMaterials, NamingRules) {
  struct Case {
    const char16_t* image;
    const char* key;
    const char* ext;
    const char* mime;
  };
  const Case cases[] = {
      {u"roof.png", "roof_png", "png", "image/png"},
      {u"tree_a", "tree_a", "a", "image/jpeg"},
      {u"plain", "plain", "jpg", "image/jpeg"},
      {u"_x", "_x", "jpg", "image/jpeg"},  // an underscore at the start does not count
      {u"a.b.GIF", "a_b_GIF", "GIF", "image/gif"},
      {u"x.bmp", "x_bmp", "bmp", "image/bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const CNkString key = nktiles::ImageKeyOf(c.image);
    EXPECT_EQ(key.ToUtf8(), c.key);
    EXPECT_EQ(nktiles::ImageExtensionOf(key).ToUtf8(), c.ext);
    EXPECT_STREQ(nktiles::MimeTypeOfExtension(nktiles::ImageExtensionOf(key)), c.mime);
  }
}

TEST(TileMaterials, UnreadAttributesArePruned) {
  Build b(512);
  GltfModelBuilder mb;
  mb.Box("m", "BARE", {1, 1, 1}, {0, 0, 0}).Box("m", "roof", {1, 1, 1}, {2, 0, 0}).Node("n", {"m"});
  // The model must be in place before Add, since pruning works on the primitives already in it.
  b.model.reset(mb.Model());
  const int views = b.model->BufferViews()->Count();
  ASSERT_TRUE(b.Add(u"bare"));  // case ignored: the primitive of "BARE" is pruned
  CglTFPrimitive* bare = b.model->Meshes()->Item(0)->Item(0);
  CglTFPrimitive* roof = b.model->Meshes()->Item(0)->Item(1);
  EXPECT_EQ(bare->Attributes()->PositionAccessorCount(), 1);
  EXPECT_EQ(bare->Attributes()->NormalAccessorCount(), 0);
  EXPECT_EQ(bare->Attributes()->TexcoordAccessorCount(), 0);
  // The roof material was never added here, so its primitive in the same mesh keeps its
  // attributes.
  EXPECT_EQ(roof->Attributes()->NormalAccessorCount(), 1);
  EXPECT_EQ(roof->Attributes()->TexcoordAccessorCount(), 1);
  // Two accessors and their views went; the shaders added two views.
  EXPECT_EQ(b.model->BufferViews()->Count(), views - 2 + 2);
}

TEST(TileMaterials, MissingPiecesAnswerTheirErrors) {
  struct Case {
    const char16_t* material;
    int code;
    const char* textStart;
  };
  // One case for each stage of the lookup: the material itself, the technique it names, then a
  // texture. The first two texts wrap the inner error in the name of the material asked for.
  const Case cases[] = {
      {u"nosuch", 2, "获取材质'nosuch'失败：未发现材质 nosuch"},
      {u"ghost", 2, "获取材质'ghost'的Tech失败：未发现技术 nk_missing"},
      {u"lost", 2, "未发现纹理 nosuch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CNkString(c.material).ToUtf8());
    // A fresh Build for each case, so the handle examined can only come from this material.
    Build b(512);
    EXPECT_FALSE(b.Add(c.material));
    // rfind with position 0 tests for a prefix: the description must begin with the code, a space
    // and the text, and may continue after it.
    EXPECT_EQ(bodytest::Describe(b.error).rfind(std::to_string(c.code) + " " + c.textStart, 0), 0u)
        << bodytest::Describe(b.error);
  }
  Build b(512);
  EXPECT_FALSE(b.Add(nullptr));  // no name: false, no handle
  EXPECT_EQ(b.error, 0u);
}

}  // namespace
