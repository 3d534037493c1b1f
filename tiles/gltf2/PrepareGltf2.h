// The material document (glTF 1.0 style dictionaries keyed by name, every reference a name)
// turned into the arrays and indices of glTF 2.0, written into the JSON of a glTF 2.0 body:
// images, samplers, textures and materials at the top level; shaders, programs and techniques
// under "extensions" / "KHR_techniques_webgl". An array's order is its dictionary's member order.
#pragma once
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "body_context/MaterialDocument.h"
#include "nkcore/gltf.h"

namespace nktiles {

using Json = nlohmann::ordered_json;
using NameIndexMap = std::unordered_map<std::string, int>;

// Writes the glTF 2.0 form of doc into output (an object). model gives the buffer-view indices.
void PrepareGltf2Json(const CNkGeoModel* model, Json& output, const MaterialDocument& doc);
// The buffer-view index of a view name the document holds, -1 for none.
using ViewIndexOf = std::function<int(const std::string& name)>;
void PrepareGltf2Json(const ViewIndexOf& viewIndex, Json& output, const MaterialDocument& doc);

// dest[key] = the values of source[key] in member order; map: member name -> position; each new
// array element is appended to objects when given. Nothing when source has no such member.
void ReindexNamedObjects(Json& dest, const Json& source, const char* key, NameIndexMap& map,
                         std::vector<Json*>* objects);
// A string member found in map becomes its index; anything else stays.
void ReplaceNameByIndex(Json& object, const char* key, const NameIndexMap& map);
void ReplaceNameByIndex(const std::vector<Json*>& objects, const char* key,
                        const NameIndexMap& map);
void ReplaceBufferViewName(const std::vector<Json*>& objects, const ViewIndexOf& viewIndex);
void ConvertMaterialTechniques(Json& output, const Json& source, NameIndexMap& materials,
                               const NameIndexMap& techniques, const NameIndexMap& textures);
void ConvertPrimitiveMaterials(Json& output, const NameIndexMap& materials);

}  // namespace nktiles
