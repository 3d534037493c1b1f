// The attribute JSON of one object: "Source", "Error" and "Attrs", the fields grouped by their
// display group, either as a "Fields" array per group (field-list mode) or as a "Dictionary"
// from alias to field item. A class without registered fields shows its owner's attributes.
#pragma once
#include "common/Failure.h"
#include "nkcore/dataclass.h"
#include "nkcore/pool.h"

namespace nkquery {
// The group of that name in the list (found without regard to ASCII case, else appended): its
// "Fields" array in field-list mode, its "Dictionary" object otherwise.
Json& GetAttrGroupJson(Json& groups, const CNkString& groupName, bool fieldList);

// False with the failure to answer. An owner chain that comes back to an object already shown
// ends with 2 "指定类没有定义属性,且其Owner不存在".
bool BuildObjectAttrJson(CNkThreadDBDataSource* connection, CNkGeoClass* geoClass, CNkGeoRow* row,
                         bool fieldList, Json& out, Failure& failure);
}  // namespace nkquery
