// The checks of an attribute schema change, run on the whole request before anything changes.
// Each check answers the number of its items, or -1 with the failure (code 5). The add check
// writes the default name "FIELD<n>" into items that give none.
#pragma once
#include <vector>

#include "common/Failure.h"
#include "nkcore/table.h"

namespace nkquery {
using NameList = std::vector<CNkString>;

int CheckDropFields(const CNkFieldCollection* columns, const Json& request, NameList& drops,
                    Failure& failure);
int CheckModiFields(const CNkFieldCollection* columns, const Json& request, Failure& failure);
int CheckAddFields(const CNkFieldCollection* columns, Json& request, const NameList& drops,
                   Failure& failure);
// The three checks in order; a request with nothing to do fails with "没有定义更新内容".
bool CheckAlterRequest(const CNkFieldCollection* columns, Json& request, Failure& failure);

// A new field name: at most 32 characters, an ASCII letter first, then ASCII letters and digits,
// no reserved word. Answers the message tail of the first rule broken, or NULL.
const char16_t* BrokenNameRule(const CNkString& name);
// Length in UTF-16 units of a display text (alias, group).
inline int TextLength(const Json& text) {
  return CNkString::FromUtf8(text.get<std::string>()).GetLength();
}
}  // namespace nkquery
