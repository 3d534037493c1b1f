// Pieces of SQL text the core builds or inspects: quoted identifiers, the query-field list and
// prefix grammar, and whether a where text already orders, limits or groups at its top level.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nkcore {

std::string QuoteIdent(std::string_view name);                    // "name" with '"' doubled
void AppendQuotedIdent(std::string& out, std::string_view name);  // the same, appended to out
bool IsPlainIdentifier(std::string_view name);                    // [A-Za-z_][A-Za-z0-9_]*

struct FieldItem {
  bool countAll = false;  // count(*)
  std::string name;
};
// "" = every column (no items); else a comma list of identifiers or count(*). False on anything
// else.
bool ParseFieldList(std::string_view text, std::vector<FieldItem>& out);

struct Prefix {
  bool distinct = false;
  bool hasTop = false;
  int64_t top = 0;
};
// "", DISTINCT, ALL or TOP n (any case). False on anything else.
bool ParsePrefix(std::string_view text, Prefix& out);

// True when text holds ORDER BY, LIMIT or GROUP BY outside quotes, comments and brackets.
bool HasTopLevelOrderLimitGroup(std::string_view text);

}  // namespace nkcore
