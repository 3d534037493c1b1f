// The checks of the "add" items.
#include "alter/AlterChecks.h"
#include "common/QueryErrors.h"
#include "common/RequestIds.h"

namespace nkquery {
namespace {
// Validates the "add" items against the current columns and the names about to be dropped, and
// fills in a name where none was given. The result is the number of items, 0 without "add", or -1
// with failure set at the first bad item. AddAttrFields relies on what passes here, above all on a
// usable FieldType and a boolean NullEnable.
constexpr int kMaxTextLength = 16;

int Refuse(Failure& failure, const CNkString& name, const char16_t* tail) {
  failure = {kErrInvalid, CNkString(u"要添加的字段[") + name.str() + tail};
  return -1;
}

bool Dropped(const NameList& drops, const CNkString& name) {
  for (const CNkString& d : drops)
    if (d.CompareNoCase(name.c_str()) == 0) return true;
  return false;
}

// "FIELD<n>" with n the table's column count, or the next number free among its columns.
CNkString DefaultName(const CNkFieldCollection* columns) {
  // With 5 columns of which one is already FIELD5, the first try is taken and the result is
  // FIELD6.
  for (int n = columns->Count();; ++n) {
    CNkString name;
    name.Format(u"FIELD%d", n);
    if (columns->FindField(name.c_str()) < 0) return name;
  }
}
}  // namespace

int CheckAddFields(const CNkFieldCollection* columns, Json& request, const NameList& drops,
                   Failure& failure) {
  // Tested first because operator[] on a mutable object would insert a missing "add" as null.
  if (!request.is_object() || !request.contains("add")) return 0;
  Json& add = request["add"];
  if (!add.is_array()) {
    failure = Fail(kErrInvalid, u"add必须为对象数组");
    return -1;
  }
  for (Json& item : add) {
    if (!item.is_object()) {
      failure = Fail(kErrInvalid, u"add必须为对象数组");
      return -1;
    }
    const Json* given = MemberOf(item, "Field");
    CNkString name;
    if (given != nullptr && given->is_string()) {
      name = CNkString::FromUtf8(given->get<std::string>());
    } else {
      name = DefaultName(columns);
      // Stored in the request so that the add step creates the field under the name checked here.
      item["Field"] = name.ToUtf8();
    }
    if (const char16_t* broken = BrokenNameRule(name)) return Refuse(failure, name, broken);
    // An existing name is allowed when the same request drops it, since drops run before
    // additions.
    if (columns->FindField(name.c_str()) >= 0 && !Dropped(drops, name)) {
      return Refuse(failure, name, u"]已经存在");
    }
    const Json* alias = MemberOf(item, "Alias");
    if (alias == nullptr || !alias->is_string() || TextLength(*alias) == 0 ||
        TextLength(*alias) > kMaxTextLength) {
      return Refuse(failure, name, u"]的别名长度无效");
    }
    const Json* group = MemberOf(item, "Group");
    // A group that is no string passes, and the add step then treats it as empty.
    if (group && group->is_string() && TextLength(*group) > kMaxTextLength) {
      return Refuse(failure, name, u"]的分组名长度无效");
    }
    const Json* nullEnable = MemberOf(item, "NullEnable");
    if (nullEnable && !nullEnable->is_boolean())
      return Refuse(failure, name, u"]的可空属性定义无效");
    const auto type = TruncatedNumber(MemberOf(item, "FieldType"));
    if (!type || *type < 2 || *type > 7) return Refuse(failure, name, u"]的字段类型无效");
    const auto length = TruncatedNumber(MemberOf(item, "Len"));
    // Len is required for type 4 only, where 0 is refused and 1 is the smallest accepted value.
    if (*type == 4 && (!length || *length < 1 || *length > INT32_MAX))
      return Refuse(failure, name, u"]的字段长无效");
  }
  return static_cast<int>(add.size());
}
}  // namespace nkquery
