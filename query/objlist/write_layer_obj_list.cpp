// A leaf node of the object list: its URL, class and the objects kept from a query answer.
#include "common/RequestIds.h"
#include "objlist/ObjListSteps.h"

namespace nkquery {
namespace {
bool IsFailure(const Json& answer) {
  const Json* error = MemberOf(answer, "Error");
  const Json* code = error != nullptr ? MemberOf(*error, "ErrorCode") : nullptr;
  return code != nullptr && code->is_number() && code->get<double>() != 0;
}

// The display name under the key, or "" when there is none.
std::string NameIn(const Json& item, const std::string& key) {
  const Json* fields = MemberOf(item, "fields");
  const Json* value = fields != nullptr ? MemberOf(*fields, key.c_str()) : nullptr;
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}
}  // namespace

int WriteLayerObjList(const LayerPath& parent, const std::string& name, const std::string& uri,
                      int32_t classId, const std::string* nameKey, Json& answer, Json& document) {
  LayerPath path = parent;
  path.push_back(name);
  Json& node = FindOrAddLayerNode(path, document);
  node["uri"] = uri;
  node["geoClassId"] = classId;
  if (IsFailure(answer)) {
    node["Error"] = answer["Error"];
    return 0;
  }
  if (!answer.contains("objs") || !answer["objs"].is_array()) return 0;
  Json& objs = answer["objs"];
  Json list = Json::array();
  if (node.contains("objs") && node["objs"].is_array()) list = std::move(node["objs"]);
  list.get_ref<Json::array_t&>().reserve(list.size() + objs.size());
  int appended = 0;
  for (Json& item : objs) {
    std::string display;
    if (nameKey != nullptr) {
      display = NameIn(item, *nameKey);
      if (display.empty()) continue;
    }
    item.erase("fields");
    item["name"] = std::move(display);
    list.push_back(std::move(item));
    ++appended;
  }
  node["objsCount"] = list.size();
  if (list.empty()) {
    node.erase("objs");
  } else {
    node["objs"] = std::move(list);
  }
  return appended;
}
}  // namespace nkquery
