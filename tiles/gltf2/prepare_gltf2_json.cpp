// glTF 2.0 arrays and indices from the material document.
#include "gltf2/PrepareGltf2.h"

// GCC 12 sees a null object behind nlohmann iterators after inlining; the trees here exist.
#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace nktiles {
namespace {

// Replaces references by name with array positions, in the order the references demand.
// ReindexNamedObjects turns a dictionary into an array and records where each name went; whatever
// refers to it is converted afterwards through that map: images and samplers before textures,
// shaders before programs, programs before techniques, techniques and textures before materials,
// materials before primitives. A name that is not found stays as text. The object lists hold raw
// pointers into the arrays just written, so each list is used up before its tree gets another
// member.
Json& ObjectMember(Json& parent, const char* key) {
  Json& m = parent[key];
  // Covers both a missing member, which the lookup has just inserted as null, and one of another
  // type, whose value is lost.
  if (!m.is_object()) m = Json::object();
  return m;
}

}  // namespace

// Copies the values, so source stays unchanged. Members "a" and "b" become elements 0 and 1, and
// map gets a = 0, b = 1. An empty dictionary still writes an empty array.
void ReindexNamedObjects(Json& dest, const Json& source, const char* key, NameIndexMap& map,
                         std::vector<Json*>* objects) {
  auto dict = source.find(key);
  if (dict == source.end() || !dict->is_object()) return;
  Json array = Json::array();
  int i = 0;
  for (const auto& [name, value] : dict->items()) {
    array.push_back(value);
    map[name] = i++;
  }
  // Pointers are taken only once the array is complete and in its place, because growing it would
  // move the elements.
  Json& written = dest[key] = std::move(array);
  if (objects != nullptr)
    for (Json& element : written) objects->push_back(&element);
}

void ReplaceNameByIndex(Json& object, const char* key, const NameIndexMap& map) {
  if (!object.is_object()) return;
  auto member = object.find(key);
  // A member that already holds an index is no string and stays, so a repeated call changes
  // nothing.
  if (member == object.end() || !member->is_string()) return;
  auto found = map.find(member->get<std::string>());
  if (found != map.end()) *member = found->second;
}

void ReplaceNameByIndex(const std::vector<Json*>& objects, const char* key,
                        const NameIndexMap& map) {
  for (Json* o : objects) ReplaceNameByIndex(*o, key, map);
}

void ReplaceBufferViewName(const std::vector<Json*>& objects, const ViewIndexOf& viewIndex) {
  for (Json* o : objects) {
    if (!o->is_object()) continue;
    auto member = o->find("bufferView");
    if (member == o->end() || !member->is_string()) continue;
    const int index = viewIndex(member->get<std::string>());
    // A negative index means an unknown view, and the name is kept.
    if (index >= 0) *member = index;
  }
}

// Fills materials while building the array, then resolves two kinds of reference inside each
// material's technique extension: the technique itself and the textures among its values. A
// material without that extension is still copied and indexed.
void ConvertMaterialTechniques(Json& output, const Json& source, NameIndexMap& materials,
                               const NameIndexMap& techniques, const NameIndexMap& textures) {
  std::vector<Json*> objects;
  ReindexNamedObjects(output, source, "materials", materials, &objects);
  for (Json* material : objects) {
    if (!material->is_object()) continue;
    auto ext = material->find("extensions");
    if (ext == material->end() || !ext->is_object()) continue;
    auto khr = ext->find("KHR_techniques_webgl");
    if (khr == ext->end() || !khr->is_object()) continue;
    ReplaceNameByIndex(*khr, "technique", techniques);
    auto values = khr->find("values");
    if (values == khr->end() || !values->is_object()) continue;
    // With "wall" at position 3, a value {"name": "wall"} becomes {"index": 3}. Numbers and arrays
    // are not objects and pass unchanged.
    for (auto& [name, value] : values->items()) {
      if (!value.is_object()) continue;
      auto texture = value.find("name");
      if (texture == value.end() || !texture->is_string()) continue;
      auto found = textures.find(texture->get<std::string>());
      if (found == textures.end()) continue;
      // The erase invalidates texture, so the lookup has to be finished by now; found belongs to
      // the map and stays valid.
      value.erase("name");
      value["index"] = found->second;
    }
  }
}

// Works on the meshes the model saved into output, not on the document, and passes over anything
// that lacks the expected shape.
void ConvertPrimitiveMaterials(Json& output, const NameIndexMap& materials) {
  auto meshes = output.find("meshes");
  if (meshes == output.end() || !meshes->is_array()) return;
  for (Json& mesh : *meshes) {
    if (!mesh.is_object()) continue;
    auto prims = mesh.find("primitives");
    if (prims == mesh.end() || !prims->is_array()) continue;
    for (Json& prim : *prims) ReplaceNameByIndex(prim, "material", materials);
  }
}

void PrepareGltf2Json(const CNkGeoModel* model, Json& output, const MaterialDocument& doc) {
  const CglTFBufferViews& views = *model->constBufferViews();
  // The lambda borrows views, which is enough because it is called only during this call.
  PrepareGltf2Json(
      [&views](const std::string& name) {
        return views.GetIndexByName(CNkString::FromUtf8(name).c_str());
      },
      output, doc);
}

void PrepareGltf2Json(const ViewIndexOf& views, Json& output, const MaterialDocument& doc) {
  const Json& source = doc.Json();
  // The extension object takes its place first; it is filled as a local tree and put back at
  // the end, because adding top-level members moves (copies) the nodes of an ordered_json.
  Json khr = std::move(ObjectMember(ObjectMember(output, "extensions"), "KHR_techniques_webgl"));
  NameIndexMap images, samplers, shaders, textures, programs, techniques, materials;
  std::vector<Json*> objects;

  ReindexNamedObjects(output, source, "images", images, &objects);
  ReplaceBufferViewName(objects, views);
  // No list is needed, as no reference inside a sampler is converted.
  ReindexNamedObjects(output, source, "samplers", samplers, nullptr);

  // Without clearing, the next replacement would also visit the images, whose addresses may have
  // changed when "samplers" was added to output.
  objects.clear();
  ReindexNamedObjects(khr, source, "shaders", shaders, &objects);
  ReplaceBufferViewName(objects, views);

  objects.clear();
  ReindexNamedObjects(output, source, "textures", textures, &objects);
  ReplaceNameByIndex(objects, "sampler", samplers);
  ReplaceNameByIndex(objects, "source", images);
  for (Json* texture : objects) {
    if (!texture->is_object()) continue;
    auto ext = texture->find("extensions");
    if (ext == texture->end() || !ext->is_object()) continue;
    // A texture can name a second image inside this extension, which the replacement of the outer
    // "source" does not reach.
    auto basisu = ext->find("KHR_texture_basisu");
    if (basisu != ext->end()) ReplaceNameByIndex(*basisu, "source", images);
  }

  objects.clear();
  ReindexNamedObjects(khr, source, "programs", programs, &objects);
  // A program may hold any of these members; those it lacks are skipped.
  for (const char* member : {"vertexShader", "fragmentShader", "d3dvs", "d3dfs"})
    ReplaceNameByIndex(objects, member, shaders);

  objects.clear();
  ReindexNamedObjects(khr, source, "techniques", techniques, &objects);
  ReplaceNameByIndex(objects, "program", programs);

  // Needs the finished technique and texture maps, and fills the material map that the next call
  // reads.
  ConvertMaterialTechniques(output, source, materials, techniques, textures);
  ConvertPrimitiveMaterials(output, materials);
  // Looked up afresh from output, since references obtained at the start may not have survived the
  // members added since.
  output["extensions"]["KHR_techniques_webgl"] = std::move(khr);
}

}  // namespace nktiles
