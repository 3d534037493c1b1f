// Shape checks and fixed texts of the JSON objects store.
#include "nkframe/ErrorCodes.h"
#include "prjjson/PrjJsonRules.h"

namespace nkworkspace {

// Checks the shape of the stored collections and builds the failures that several operations
// answer. An absent collection passes, but a stored null counts as present and fails.
MaybeFailure CheckNamedObjs(const Json& doc) {
  const auto it = doc.find("namedObjs");
  if (it == doc.end() || it->is_object()) return std::nullopt;
  return Failure{nkframe::kErrBadContent, u"存储的namedObjs不是对象"};
}

MaybeFailure CheckNoNameObjs(const Json& doc) {
  const auto it = doc.find("noNameObjs");
  if (it == doc.end() || it->is_array()) return std::nullopt;
  return Failure{nkframe::kErrBadContent, u"存储的noNameObjs不是数组"};
}

Failure KeyArgumentFailure() {
  return Failure{nkframe::kErrBadArgument, u"szKey参数无效"};
}
Failure JsonDataArgumentFailure() {
  return Failure{nkframe::kErrBadArgument, u"jsonData参数无效"};
}
// Removal by key answers this when the document or its collection cannot be used, and
// NotFoundFailure when only the key is absent.
Failure NoDataFailure() {
  return Failure{nkframe::kErrNoData, u"数据为空"};
}
Failure NotFoundFailure() {
  return Failure{nkframe::kErrNotFound, u"未发现指定数据"};
}

}  // namespace nkworkspace
