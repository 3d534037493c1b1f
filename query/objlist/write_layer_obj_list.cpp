// A leaf node of the object list: its URL, class and the objects kept from its queries.
#include "common/RequestIds.h"
#include "objlist/ObjListSteps.h"

namespace nkquery {
namespace {
bool IsFailure(const Json& error) {
  const Json* code = error.is_object() ? MemberOf(error, "ErrorCode") : nullptr;
  return code != nullptr && code->is_number() && code->get<double>() != 0;
}
}  // namespace

int WriteLayerObjList(const LayerPath& parent, const std::string& name, const std::string& uri,
                      int32_t classId, LeafObjects& leaf, ObjListDocument& document) {
  LayerPath path = parent;
  path.push_back(name);
  Json& node = FindOrAddLayerNode(path, document.tree);
  node["uri"] = uri;
  node["geoClassId"] = classId;
  if (IsFailure(leaf.error)) {
    node["Error"] = leaf.error;
    return 0;
  }
  if (!leaf.collected) return 0;
  // A leaf named twice (names compare without case) appends to the list it already has.
  const auto held = node.find("objs");
  ListedObjects* list = nullptr;
  size_t index = document.lists.size();
  if (held != node.end() && held->is_number_unsigned()) {
    index = held->get<size_t>();
    list = &document.lists[index];
  }
  const size_t appended = leaf.objs.count;
  if (appended != 0) {
    if (list == nullptr) {
      document.lists.push_back(std::move(leaf.objs));
      list = &document.lists.back();
    } else {
      if (list->count != 0) list->text.push_back(',');
      list->text += leaf.objs.text;
      list->count += appended;
    }
  }
  node["objsCount"] = list != nullptr ? list->count : 0;
  if (list == nullptr) {
    node.erase("objs");
  } else {
    node["objs"] = index;
  }
  return static_cast<int>(appended);
}
}  // namespace nkquery
