// The guard: tabs and "(" count as blanks, the words are searched in the lower-cased text with one
// blank put in front, so a word at the very start is found and one at the very end is not.
#include "common/QueryErrors.h"
#include "guard/WhereGuard.h"

namespace nkquery {
namespace {
constexpr int kErrForbidden = 403;
const NkWChar* const kForbidden[] = {u" delete ", u" update ", u" drop ",
                                     u" alter ",  u" create ", u" insert "};
}  // namespace

bool CheckWhereClause(const NkWChar* text, Failure& failure) {
  CNkString s(text);
  s.Replace(u'\t', u' ');
  s.Replace(u'(', u' ');
  s.Trim();
  if (s.IsEmpty()) {
    failure = Fail(kErrInvalid, u"请指定查询条件");
    return false;
  }
  if (s.GetLength() > kMaxConditionUnits) {
    failure = Fail(kErrInvalid, u"查询条件太长");
    return false;
  }
  s.MakeLower();
  const CNkString probe = CNkString(u" ") + s.str();
  for (const NkWChar* word : kForbidden) {
    if (probe.Find(word) >= 0) {
      failure = Fail(kErrForbidden, u"查询条件中出现非法操作");
      return false;
    }
  }
  return true;
}
}  // namespace nkquery
