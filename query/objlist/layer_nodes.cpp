// Nodes of the rebuilt layer tree.
#include "objlist/ObjListSteps.h"

namespace nkquery {
namespace {
// A node whose "name" is absent or not a string matches no name, so it is passed over rather than
// merged into.
bool SameName(const Json& node, const CNkString& name) {
  const auto at = node.find("name");
  if (at == node.end() || !at->is_string()) return false;
  return CNkString::FromUtf8(at->get_ref<const std::string&>()).CompareNoCase(name.c_str()) == 0;
}
}  // namespace

void ReserveMembers(Json& node) {
  node.get_ref<Json::object_t&>().reserve(8);
}

Json& FindOrAddLayerNode(const LayerPath& path, Json& document) {
  Json* node = &document;
  for (const std::string& part : path) {
    if (part.empty()) continue;
    // The index operator adds a null member when "layers" is absent; the next line turns that, or
    // a value of another type, into an empty array.
    Json& layers = (*node)["layers"];
    if (!layers.is_array()) layers = Json::array();
    const CNkString name = CNkString::FromUtf8(part);
    Json* found = nullptr;
    for (Json& child : layers) {
      if (child.is_object() && SameName(child, name)) {
        found = &child;
        break;
      }
    }
    if (found == nullptr) {
      Json child = Json::object();
      ReserveMembers(child);
      child["name"] = part;
      layers.push_back(std::move(child));
      // The address is taken after the append, which may move the array's elements. For the same
      // reason a returned node should be used before another call adds a sibling.
      found = &layers.back();
    }
    node = found;
  }
  return *node;
}
}  // namespace nkquery
