// What the set operations share: the checks of the stored collections and the fixed texts.
#pragma once
#include "answers/Answers.h"

namespace nkworkspace {

// A present "namedObjs" that is no object, or "noNameObjs" that is no array, is damaged content:
// error 5, and nothing is stored over it.
MaybeFailure CheckNamedObjs(const Json& doc);
MaybeFailure CheckNoNameObjs(const Json& doc);
Failure KeyArgumentFailure();       // 6 "szKey参数无效"
Failure JsonDataArgumentFailure();  // 6 "jsonData参数无效"
Failure NoDataFailure();            // 16 "数据为空"
Failure NotFoundFailure();          // 2 "未发现指定数据"

}  // namespace nkworkspace
