// Groups of the attribute JSON, in order of first appearance.
#include "attrs/AttrJson.h"

namespace nkquery {

// Finds or creates a display group by a linear search, so groups keep the order in which fields
// first name them.
Json& GetAttrGroupJson(Json& groups, const CNkString& groupName, bool fieldList) {
  const char* member = fieldList ? "Fields" : "Dictionary";
  for (Json& group : groups) {
    const CNkString name = CNkString::FromUtf8(group["GroupName"].get<std::string>());
    if (name.CompareNoCase(groupName.c_str()) == 0) return group[member];
  }
  Json group = Json::object();
  group["GroupName"] = groupName.ToUtf8();
  group[member] = fieldList ? Json::array() : Json::object();
  groups.push_back(std::move(group));
  // The reference points into the array's storage, so use it before another group is appended.
  return groups.back()[member];
}
}  // namespace nkquery
