// The textures of a material with their images and samplers. Images are referenced by URI
// ("../../images/<texture>.<ext>" from a tile, "../images/…" from a block glb) or, when the build
// embeds textures, held in owned buffer views; a build with a texture folder also writes each new
// image there as "<folder>/<texture>.<ext>".
#include <string>
#include <utility>
#include <vector>

#include "body_kit/BuildErrors.h"
#include "body_kit/ModelViews.h"
#include "materials/DocumentDicts.h"
#include "nkcore/dataset.h"
#include "nkcore/process.h"
#include "nkfcu/NkCollection.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkRef.h"
#include "nkframe/ReadBlobData.h"
#include "nkos/NkOsFile.h"
#include "variants/TileVariant.h"

// GCC 12 sees a null object behind nlohmann iterators after inlining; the trees here exist.
#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace nktiles {
namespace {

constexpr int kImageNameChars = 261;

// Texture names come from the database and become file names: one that could leave the folder
// is not written.
bool IsPlainFileName(const CNkString& name) {
  if (name.IsEmpty() || name.str() == u"." || name.str() == u"..") return false;
  for (NkWChar c : name.str())
    if (c == u'/' || c == u'\\' || c == 0 || c == u':') return false;
  return true;
}

void WriteTextureFile(const char* folder, const CNkString& texture, const CNkString& ext,
                      const uint8_t* bytes, uint32_t size) {
  if (!IsPlainFileName(texture) || !IsPlainFileName(ext)) {
    nkDebugLogA(("texture file skipped, name unusable: " + texture.ToUtf8()).c_str());
    return;
  }
  std::string dir = nkos::AnsiToOsPath(folder);
  while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  const std::string path = dir + "/" + texture.ToUtf8() + "." + ext.ToUtf8();
  // Through a temporary file and a rename, so a concurrent build never leaves a torn image.
  if (!nkos::WriteFileAtomic(path, bytes, size, false, 0644))
    nkDebugLogA(("texture file not written: " + path).c_str());
}

std::string ImageUri(const TileBuildContext& ctx, const CNkString& texture, const CNkString& ext) {
  return (ctx.tile != nullptr ? "../../images/" : "../images/") + texture.ToUtf8() + "." +
         ext.ToUtf8();
}

// The sampler of the texture's four numbers: an equal one (latest first) or a new "sm%d".
std::string SamplerOf(Json& samplers, CNkTexture& tex) {
  const int values[4] = {tex.GetMagFilter(), tex.GetMinFilter(), tex.GetWrapS(), tex.GetWrapT()};
  static const char* const kKeys[4] = {"magFilter", "minFilter", "wrapS", "wrapT"};
  const std::string fresh = "sm" + std::to_string(samplers.size());
  std::vector<std::pair<std::string, const Json*>> list;
  for (const auto& [k, v] : samplers.items()) list.emplace_back(k, &v);
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const Json& sampler = *it->second;
    bool same = sampler.is_object();
    for (int k = 0; same && k < 4; ++k) {
      auto v = sampler.find(kKeys[k]);
      same = v != sampler.end() && v->is_number() && v->get<int>() == values[k];
    }
    if (same) return it->first;
  }
  Json s = Json::object();
  for (int k = 0; k < 4; ++k) s[kKeys[k]] = values[k];
  samplers[fresh] = std::move(s);
  return fresh;
}

}  // namespace

bool AddTextures(TileBuildContext& ctx, CNkGeoModel* tileModel, MaterialDocument& doc,
                 CNkStringCollection* names) {
  if (names == nullptr || names->Count() == 0) return true;
  Json& root = doc.Json();
  Dict(root, "textures");
  Dict(root, "images");
  Dict(root, "samplers");
  const bool gltf2 = ctx.version == kGltf2VersionCode;
  CNkRef<CNkTextureTable> table;
  for (int i = 0; i < names->Count(); ++i) {
    const CNkString& name = names->Item(i);
    if (root["textures"].contains(name.ToUtf8())) continue;
    if (!table) {
      CNkRef<CNkDataset> dataset(ctx.setOfTileset->GetDataset());
      if (dataset) table.reset(dataset->GetTextureTable());
      if (!table) {
        nkframe::StoreObjectError(ctx.errorOut, dataset
                                                    ? static_cast<CNkObject*>(dataset.get())
                                                    : static_cast<CNkObject*>(ctx.setOfTileset));
        return false;
      }
    }
    CNkRef<CNkTexture> tex(table->GetTexture(name.c_str(), true));
    if (!tex) {
      nkframe::StoreObjectError(ctx.errorOut, table.get());
      return false;
    }
    NkWChar imageName[kImageNameChars] = {};
    tex->GetImageName(imageName, kImageNameChars);
    const CNkString key = ImageKeyOf(imageName);
    const CNkString ext = ImageExtensionOf(key);
    const std::string keyU8 = key.ToUtf8();
    CNkRef<CNkBlob> ktx(tex->GetKtxImage());

    Json entry = {{"format", tex->GetFormat()},
                  {"internalFormat", tex->GetFormat()},
                  {"target", 3553},
                  {"type", 5121},
                  {"source", keyU8},
                  {"sampler", SamplerOf(root["samplers"], *tex.get())}};
    if (gltf2 && ktx) entry["extensions"] = {{"KHR_texture_basisu", {{"source", keyU8 + "KTX2"}}}};
    root["textures"][name.ToUtf8()] = std::move(entry);

    if (root["images"].contains(keyU8)) continue;  // read, written and embedded once
    Json image = {{"name", keyU8}};
    if (!ctx.embed) image["uri"] = ImageUri(ctx, name, ext);
    Json& images = root["images"];
    images[keyU8] = std::move(image);
    if (gltf2 && ktx) images[keyU8 + "KTX2"] = {{"uri", ImageUri(ctx, name, CNkString(u"ktx2"))}};
    if (!ctx.embed && ctx.textureFolder == nullptr) continue;

    uint32_t size = 0;
    uint8_t* bytes = nkframe::ReadBlobData(tex->GetImage(), &size, ctx.errorOut);
    if (bytes == nullptr) {
      if (ctx.errorOut != nullptr && *ctx.errorOut == 0)  // a texture without an image
        nkframe::StoreNewError(ctx.errorOut, 16, CNkString(u"数据为空"));
      return false;
    }
    if (ctx.textureFolder != nullptr) WriteTextureFile(ctx.textureFolder, name, ext, bytes, size);
    if (!ctx.embed) {
      nkFreeMem(bytes);
      continue;
    }
    const std::string view = AddOwnedView(tileModel, bytes, size, 0).ToUtf8();
    const char* mime = MimeTypeOfExtension(ext);
    Json& stored = images[keyU8];
    if (gltf2) {
      stored["bufferView"] = view;
      stored["mimeType"] = mime;
    } else {
      stored["uri"] = "data:,";
      stored["extensions"] = {{"KHR_binary_glTF", {{"bufferView", view}, {"mimeType", mime}}}};
    }
  }
  return true;
}

}  // namespace nktiles
