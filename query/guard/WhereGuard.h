// The first check of a caller's condition or prefix clause: not empty, at most 1024 UTF-16 units
// after trimming, and none of six statement words between blanks. It is a courtesy answer, not
// the boundary: the core's read-only authoriser, its single-statement rule, its time budget and
// its value-length limit decide what a condition may do.
#pragma once
#include "common/Failure.h"

namespace nkquery {
constexpr int kMaxConditionUnits = 1024;
// True when the text passes; otherwise 5 "请指定查询条件", 5 "查询条件太长" or 403
// "查询条件中出现非法操作". NULL counts as empty. The text itself is never changed.
bool CheckWhereClause(const NkWChar* text, Failure& failure);
}  // namespace nkquery
