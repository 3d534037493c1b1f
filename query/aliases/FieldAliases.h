// Conditions that name fields by alias, each marked "^alias$" (^Height$ > 30): the marks are
// replaced, per class, by that class's field names before the class is queried.
#pragma once
#include <vector>

#include "common/Failure.h"
#include "nkcore/table.h"

namespace nkquery {
// The distinct marked aliases of the text in order of first appearance; "^$" marks nothing.
std::vector<CNkString> MarkedAliases(const NkWChar* text);
// Puts the field name, double-quoted with inner quotes doubled, in place of every "^alias$"
// whose alias a field of the list carries exactly (case counts); the first such field wins.
// True when the filter's where clause was changed; a NULL or empty list changes nothing.
bool ReplaceFieldAliases(const CNkFieldCollection* fields, CNkQueryFilter& filter);
}  // namespace nkquery
