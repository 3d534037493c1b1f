// Merging the fields of several classes into one list by alias: the first field seen with an
// alias wins and is renamed to its alias.
#pragma once
#include <map>

#include "nkcore/table.h"

namespace nkquery {
using AliasGroups = std::map<CNkString, CNkString>;  // alias -> group, exact comparison
// Answers whether the target holds any field afterwards.
bool MergeFieldsByAlias(CNkFieldCollection* target, const CNkFieldCollection* source,
                        AliasGroups& seen);
}  // namespace nkquery
