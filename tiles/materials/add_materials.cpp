// A material of the material document, resolved in the set's material table with its technique,
// textures and shaders (their parsed rows kept between builds). A material added earlier in the
// build answers from the document.
#include <memory>

#include "body_kit/BuildErrors.h"
#include "materials/DocumentDicts.h"
#include "materials/KeptMaterials.h"
#include "nkfcu/NkCollection.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkRef.h"
#include "variants/TileVariant.h"

// GCC 12 sees a null object behind nlohmann iterators after inlining; the trees here exist.
#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace nktiles {
namespace {

// The batch-id flags of the build name a definition by a stable token: its position in the
// document's "materials" plus one. The definitions live inside the document, whose nodes move as
// it grows, so their addresses cannot serve.
const CMyJsonObj* DefinitionToken(size_t position) {
  return reinterpret_cast<const CMyJsonObj*>(position + 1);
}

size_t PositionOf(const Json& materials, const std::string& name) {
  size_t i = 0;
  for (auto it = materials.begin(); it != materials.end(); ++it, ++i)
    if (it.key() == name) break;
  return i;
}

}  // namespace

bool AddMaterials(TileBuildContext& ctx, CNkGeoModel* tileModel, CNkGeoModel* sourceModel,
                  const NkWChar* name, bool* usesBatchId, bool* underscore, MaterialDocument& doc) {
  // Cleared on every path: a caller must never carry a stale flag into the next primitive.
  *usesBatchId = false;
  *underscore = false;
  if (name == nullptr) return false;
  Json& root = doc.Json();
  const std::string key = U8(name);
  {
    Json& materials = Dict(root, "materials");
    auto found = materials.find(key);
    if (found != materials.end() && found->is_object()) {
      auto flag = ctx.materialBatchIdFlags.find(DefinitionToken(PositionOf(materials, key)));
      if (flag != ctx.materialBatchIdFlags.end()) {
        *usesBatchId = true;
        *underscore = flag->second;
      }
      return true;
    }
  }

  CNkRef<CNkMaterialTable> table(ctx.setOfTileset->MaterialTable());
  if (!table) {
    nkframe::StoreObjectError(ctx.errorOut, ctx.setOfTileset);
    return false;
  }
  const std::shared_ptr<const KeptMaterial> material = MaterialValues(ctx, table.get(), name);
  if (!material) return false;
  const KeptTechnique& technique = *material->technique;
  RemoveUnusedAttributes(tileModel, technique.techDef, name);
  if (sourceModel != nullptr) RemoveUnusedAttributes(sourceModel, technique.techDef, name);

  const bool gltf2 = ctx.version == kGltf2VersionCode;
  const std::string& techName = technique.name;
  Json entry = gltf2 ? material->def2 : material->def;
  if (gltf2) {
    Json& ext = entry["extensions"];
    if (!ext.is_object()) ext = Json::object();
    Json& khr = ext["KHR_techniques_webgl"];
    if (!khr.is_object()) khr = Json::object();
    khr["technique"] = techName;
  }
  CNkRef<CNkStringCollection> textures;
  if (!material->textureNames.empty()) {
    textures.reset(new CNkStringCollection());
    for (const CNkString& texture : material->textureNames) textures->Add(texture);
  }
  if (!AddTextures(ctx, tileModel, doc, textures.get()) ||
      !AddTechniques(tileModel, ctx.version, technique, doc))
    return false;

  entry["name"] = key;
  entry["technique"] = techName;
  Json& materials = root["materials"];
  materials[key] = std::move(entry);
  if (ctx.tile != nullptr && TechniqueUsesBatchId(technique.techDef, underscore)) {
    *usesBatchId = true;
    ctx.materialBatchIdFlags[DefinitionToken(materials.size() - 1)] = *underscore;
  }
  return true;
}

}  // namespace nktiles
