// ValidatorGlbOf: a model as the plain glTF 2.0 binary that gltf-validator reads, made the way
// the tile writer does (SaveToGLTF2, material names to indices, asset and extension lists).
#include <stdexcept>
#include <unordered_map>

#include "nkcore/testkit/GltfModelBuilder.h"
#include "nkfcu/NkHostApi.h"
#include "nkfcu/NkJson.h"

namespace nktest {

// Turns a model into a GLB by saving it, rewriting its JSON and packing that with the binary
// buffer. The saved primitives name their materials by string, while glTF wants an index, so a
// materials array is built from the names as they are met. The extension list is worked out from
// the same tree before the members are copied over.
std::vector<uint8_t> ValidatorGlbOf(CNkGeoModel* model) {
  using Json = nlohmann::ordered_json;
  CMyJsonObj* json = nullptr;
  uint8_t* binary = nullptr;
  uint32_t length = 0;
  if (!model->SaveToGLTF2(json, binary, length))
    throw std::runtime_error("SaveToGLTF2: " + CNkString(model->GetErrorMsg()).ToUtf8());
  std::vector<uint8_t> bin(binary, binary + length);
  // The buffer and the JSON object are the caller's to free once their contents have been taken.
  nkFreeMem(binary);
  Json root = std::move(json->Json());
  delete json;

  Json out = Json::object();
  out["asset"] = {{"version", "2.0"}, {"generator", "nktest::ValidatorGlbOf"}};
  Json used = Json::array();
  if (root.contains("extensions") && root["extensions"].contains("CESIUM_RTC"))
    used.push_back("CESIUM_RTC");
  Json materials = Json::array();
  std::unordered_map<std::string, int> index;
  bool draco = false;
  if (root.contains("meshes")) {
    for (auto& mesh : root["meshes"])
      for (auto& prim : mesh["primitives"]) {
        if (prim.contains("extensions")) draco = true;
        if (!prim.contains("material")) continue;
        std::string name = prim["material"].get<std::string>();
        // A repeated name keeps its first index: wall, roof, wall gives 0, 1, 0 and two materials.
        auto [it, added] = index.emplace(name, static_cast<int>(materials.size()));
        if (added) materials.push_back({{"name", name}});
        prim["material"] = it->second;
      }
  }
  if (draco) used.push_back("KHR_draco_mesh_compression");
  // glTF does not allow an empty extensionsUsed array, so the member is left out when nothing is
  // used.
  if (!used.empty()) out["extensionsUsed"] = used;
  for (auto it = root.begin(); it != root.end(); ++it) {
    out[it.key()] = it.value();
    if (it.key() == "meshes" && !materials.empty()) out["materials"] = materials;
  }
  std::string text;
  NkWriteJson(out, text);
  return MakeGlb(text, bin);
}

}  // namespace nktest
