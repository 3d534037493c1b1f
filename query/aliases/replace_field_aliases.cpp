// Alias marks and their replacement. The field name goes in as a quoted identifier: names may be
// SQL keywords (ORDER, KEY), and with double-quoted strings off a name that is no column fails
// the query instead of matching every row.
#include <algorithm>

#include "aliases/FieldAliases.h"

namespace nkquery {
namespace {
CNkString QuotedIdentifier(const NkWChar* name) {
  CNkString q(u"\"");
  for (const NkWChar* p = name; p != nullptr && *p != 0; ++p) {
    if (*p == u'"') q += u'"';
    q += *p;
  }
  q += u'"';
  return q;
}
}  // namespace

std::vector<CNkString> MarkedAliases(const NkWChar* text) {
  std::vector<CNkString> aliases;
  const CNkString s(text);
  int at = s.Find(u'^');
  while (at >= 0) {
    const int end = s.Find(u'$', at + 1);
    if (end < 0) break;
    if (end > at + 1) {
      CNkString alias = s.Mid(at + 1, end - at - 1);
      if (std::find(aliases.begin(), aliases.end(), alias) == aliases.end()) {
        aliases.push_back(std::move(alias));
      }
      at = s.Find(u'^', end + 1);
    } else {
      at = s.Find(u'^', at + 1);  // "^$": no alias, look on after it
    }
  }
  return aliases;
}

bool ReplaceFieldAliases(const CNkFieldCollection* fields, CNkQueryFilter& filter) {
  if (fields == nullptr || fields->Count() == 0) return false;
  CNkString where(filter.GetWhereClause());
  const std::vector<CNkString> aliases = MarkedAliases(where.c_str());
  int replaced = 0;
  for (const CNkString& alias : aliases) {
    for (int i = 0; i < fields->Count(); ++i) {
      const CNkField* field = fields->Item(i);
      if (field == nullptr || alias.Compare(field->GetAlias()) != 0) continue;
      const CNkString mark = CNkString(u"^") + alias.str() + u"$";
      replaced += where.Replace(mark.c_str(), QuotedIdentifier(field->GetName()).c_str());
      break;
    }
  }
  if (replaced == 0) return false;
  filter.SetWhereClause(where.c_str());
  return true;
}
}  // namespace nkquery
