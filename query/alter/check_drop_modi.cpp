// The checks of the "drop" and "modi" items.
#include "alter/AlterChecks.h"
#include "common/QueryErrors.h"
#include "common/RequestIds.h"

namespace nkquery {
namespace {
// Validates the "drop" and "modi" items against the current columns and combines them with the
// "add" check into the verdict on the whole request. Each check gives the number of its items or
// -1 with failure set, so a negative count means refusal and a zero sum means there is nothing to
// do. The names collected from "drop" are handed on to CheckAddFields, which is why the drops are
// checked before the additions.
constexpr int kMaxTextLength = 16;

int Refuse(Failure& failure, const CNkString& text) {
  failure = {kErrInvalid, text};
  return -1;
}
int Refuse(Failure& failure, const char16_t* head, const CNkString& name, const char16_t* tail) {
  return Refuse(failure, CNkString(head) + name.str() + tail);
}
}  // namespace

int CheckDropFields(const CNkFieldCollection* columns, const Json& request, NameList& drops,
                    Failure& failure) {
  const Json* drop = MemberOf(request, "drop");
  if (drop == nullptr) return 0;
  if (!drop->is_array()) return Refuse(failure, CNkString(u"drop必须为字段名数组"));
  for (const Json& item : *drop) {
    if (!item.is_string()) return Refuse(failure, CNkString(u"drop必须为字段名数组"));
    const CNkString name = CNkString::FromUtf8(item.get<std::string>());
    const int index = columns->FindField(name.c_str());
    if (index < 0) return Refuse(failure, u"要删除的字段[", name, u"]不存在");
    const CNkField* column = columns->Item(index);
    // Type 1 is refused with the same message as a system field, even when the column is not
    // flagged as one.
    if (column->IsSystemField() || column->GetFieldType() == 1) {
      return Refuse(failure, u"要删除的字段[", name, u"]为系统字段，不允许删除");
    }
    drops.push_back(name);
  }
  return static_cast<int>(drops.size());
}

int CheckModiFields(const CNkFieldCollection* columns, const Json& request, Failure& failure) {
  const Json* modi = MemberOf(request, "modi");
  if (modi == nullptr) return 0;
  if (!modi->is_array()) return Refuse(failure, CNkString(u"modi必须为对象数组"));
  for (const Json& item : *modi) {
    if (!item.is_object()) return Refuse(failure, CNkString(u"modi必须为对象数组"));
    const Json* field = MemberOf(item, "Field");
    if (field == nullptr || !field->is_string()) {
      return Refuse(failure, CNkString(u"modi时未定义字段名"));
    }
    const CNkString name = CNkString::FromUtf8(field->get<std::string>());
    const int index = columns->FindField(name.c_str());
    if (index < 0) return Refuse(failure, u"要修改的字段[", name, u"]不存在");
    const Json* alias = MemberOf(item, "Alias");
    // An alias that is no string passes, because ModifyAttrFields leaves such an alias unchanged.
    // An empty string is refused.
    if (alias && alias->is_string() &&
        (TextLength(*alias) == 0 || TextLength(*alias) > kMaxTextLength)) {
      return Refuse(failure, u"要修改的字段[", name, u"]的别名长度无效");
    }
    const Json* group = MemberOf(item, "Group");
    // An empty group is accepted here, unlike an empty alias, and clears the group in the
    // registry.
    if (group && group->is_string() && TextLength(*group) > kMaxTextLength) {
      return Refuse(failure, u"要修改的字段[", name, u"]的分组名长度无效");
    }
    const Json* readOnly = MemberOf(item, "ReadOnly");
    if (readOnly && !readOnly->is_boolean()) {
      return Refuse(failure, u"要修改的字段[", name, u"]的只读属性定义无效");
    }
    const Json* nullEnable = MemberOf(item, "NullEnable");
    if (nullEnable && !nullEnable->is_boolean()) {
      return Refuse(failure, u"要修改的字段[", name, u"]的可空属性定义无效");
    }
    const CNkField* column = columns->Item(index);
    const auto length = TruncatedNumber(MemberOf(item, "Len"));
    // A type 4 field can only grow: at a current length of 20, a Len of 20 is refused and 21
    // passes. A missing Len keeps the length, and for other types Len is ignored here as in
    // ModifyAttrFields.
    if (column->GetFieldType() == 4 && length && *length <= column->GetLength()) {
      CNkString text;
      text.Format(u"要修改的字段[%s]的字段长必须大于%d", name.c_str(), column->GetLength());
      return Refuse(failure, text);
    }
  }
  return static_cast<int>(modi->size());
}

bool CheckAlterRequest(const CNkFieldCollection* columns, Json& request, Failure& failure) {
  NameList drops;
  const int dropped = CheckDropFields(columns, request, drops, failure);
  if (dropped < 0) return false;
  const int modified = CheckModiFields(columns, request, failure);
  if (modified < 0) return false;
  const int added = CheckAddFields(columns, request, drops, failure);
  if (added < 0) return false;
  // Empty arrays count as nothing, so a request with "drop": [] and no other items is refused,
  // while one added field makes the sum 1 and passes.
  if (dropped + modified + added == 0) {
    failure = Fail(kErrInvalid, u"没有定义更新内容");
    return false;
  }
  return true;
}
}  // namespace nkquery
