// What a technique reads: its batch-id parameter and the semantics of its attributes, and the
// pruning of primitive attributes no attribute of the technique reads.
#include <memory>

#include "materials/TileMaterials.h"
#include "nkfcu/NkJson.h"

// GCC 12 sees a null object behind nlohmann iterators after inlining; the trees here exist.
#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace nktiles {

// Scans the parameters for the first one whose semantic is BATCHID or _BATCHID, matched with exact
// case, and reports through underscore which spelling it was. When it answers false, underscore
// keeps the caller's value. Entries that are not objects or have no text semantic are passed over.
bool TechniqueUsesBatchId(const Json& techDef, bool* underscore) {
  auto params = techDef.find("parameters");
  if (params == techDef.end() || !params->is_object()) return false;
  for (const auto& [name, p] : params->items()) {
    if (!p.is_object()) continue;
    auto s = p.find("semantic");
    if (s == p.end() || !s->is_string()) continue;
    if (*s == "BATCHID") {
      *underscore = false;
      return true;
    }
    if (*s == "_BATCHID") {
      *underscore = true;
      return true;
    }
  }
  return false;
}

// Follows each attribute to the parameter it names and compares that parameter's semantic,
// ignoring case. With attributes {"a_pos": "pos"} and parameters {"pos": {"semantic":
// "POSITION"}}, the semantic "position" is found. A parameter that no attribute names does not
// count.
bool FindParameterBySemantic(const Json& attributes, const Json& parameters,
                             const CNkString& semantic) {
  for (const auto& [attr, paramName] : attributes.items()) {
    if (!paramName.is_string()) continue;
    auto p = parameters.find(paramName.get<std::string>());
    if (p == parameters.end() || !p->is_object()) continue;
    auto s = p->find("semantic");
    if (s != p->end() && s->is_string() &&
        CNkString::FromUtf8(s->get<std::string>()).CompareNoCase(semantic.c_str()) == 0)
      return true;
  }
  return false;
}

void RemoveUnusedAttributes(CNkGeoModel* model, const Json& techDef, const NkWChar* name) {
  auto attributes = techDef.find("attributes");
  auto parameters = techDef.find("parameters");
  // Without both objects each lookup below would fail and the primitives would lose all their
  // attributes, so nothing is pruned.
  if (attributes == techDef.end() || !attributes->is_object() || parameters == techDef.end() ||
      !parameters->is_object())
    return;
  const CNkString material(name);
  CglTFMeshes* meshes = model->Meshes();
  for (int m = 0; m < meshes->Count(); ++m) {
    CglTFMesh* mesh = meshes->Item(m);
    for (int p = 0; p < mesh->Count(); ++p) {
      CglTFPrimitive* prim = mesh->Item(p);
      if (prim->Material() == nullptr || material.CompareNoCase(prim->Material()) != 0) continue;
      CglTFPrimitiveAttributes* attrs = prim->Attributes();
      for (int g = 0; g < 4; ++g) {
        const auto group = static_cast<CglTFPrimitiveAttributes::EGroup>(g);
        // Counting down keeps the indices still to be visited valid: removing entry 2 leaves
        // entries 1 and 0 in place.
        for (int i = attrs->Count(group) - 1; i >= 0; --i) {
          CNkString accName, key;
          attrs->Get(group, i, accName, key);
          if (FindParameterBySemantic(*attributes, *parameters, key)) continue;
          // The view goes first because its name is read from the accessor, which the next removal
          // destroys.
          if (CglTFAccessor* acc = model->Accessors()->GetAccessor(accName.c_str())) {
            if (CglTFBufferView* view = model->BufferViews()->GetBufferView(acc->BufferView()))
              model->BufferViews()->RemoveBufferView(view);
            model->Accessors()->RemoveAccessor(acc);
          }
          attrs->Remove(group, i);
        }
      }
    }
  }
}

}  // namespace nktiles
