// Gives a filter its where clause back when the scope ends: collectors rewrite aliases for one
// class and the caller's filter must come back as it was, also when the query fails.
#pragma once
#include "nkcore/table.h"

namespace nkquery {
class WhereKept {
 public:
  explicit WhereKept(CNkQueryFilter& filter) : m_filter(filter), m_where(filter.GetWhereClause()) {}
  ~WhereKept() { m_filter.SetWhereClause(m_where.c_str()); }
  WhereKept(const WhereKept&) = delete;
  WhereKept& operator=(const WhereKept&) = delete;

 private:
  CNkQueryFilter& m_filter;
  CNkString m_where;
};
}  // namespace nkquery
