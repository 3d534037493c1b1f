// The rules of a new field name.
#include "alter/AlterChecks.h"

namespace nkquery {
namespace {
// Tests a new name for length, first letter, allowed characters and reserved words, and returns
// the message tail of the first broken rule or null. The tail starts with "]" because the caller
// puts it right after the bracketed name.
constexpr int kMaxNameLength = 32;
constexpr const char16_t* kReserved[] = {u"group", u"owner", u"select", u"from",   u"where",
                                         u"sort",  u"as",    u"insert", u"delete", u"update"};

bool IsAsciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
}  // namespace

const char16_t* BrokenNameRule(const CNkString& name) {
  if (name.GetLength() > kMaxNameLength) return u"]过长，字段名必须小于32字符";
  // The empty test must come before name[0] is read.
  if (name.IsEmpty() || !IsAsciiLetter(name[0])) return u"]字段名非法，必须以字母开头";
  for (int i = 0; i < name.GetLength(); ++i) {
    const char16_t c = name[i];
    if (!IsAsciiLetter(c) && !(c >= u'0' && c <= u'9')) return u"]字段名非法，必须是字母或数字";
  }
  for (const char16_t* word : kReserved) {
    if (name.CompareNoCase(word) == 0) return u"]字段名为保留字，不允许使用";
  }
  return nullptr;
}
}  // namespace nkquery
