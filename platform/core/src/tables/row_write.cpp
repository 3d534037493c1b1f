// Writing rows back: UpdateRow writes only the changed columns (UPDATE … WHERE rowid = ?; a row
// of RowOfId learns there whether its id names a row),
// InsertRow writes the set columns of a row buffer and gives the row its new id.
#include <algorithm>

#include "common/access.h"
#include "common/errors.h"
#include "common/text.h"
#include "db/bindings.h"
#include "db/sql_text.h"
#include "tables/table_state.h"

using namespace nkcore;

namespace {

bool Writable(CNkTable* table, CNkRow* row, bool wantNew) {
  TableState& t = *Access::Table(table);
  if (t.conn->readOnly) {
    Raise(table, 12, err::kReadOnly);
    return false;
  }
  RowState* r = row ? Access::Row(row) : nullptr;
  if (r == nullptr || r->table != table || r->readOnly || r->isNew != wantNew ||
      (!wantNew && !r->hasRowid)) {
    Raise(table, 5, err::kNotWritable);
    return false;
  }
  return true;
}

}  // namespace

bool CNkTable::UpdateRow(CNkRow* row) {
  TableState& t = *m_table;
  ConnLock lock(t.conn->mutex);
  if (!Writable(this, row, false)) return false;
  RowState& r = *Access::Row(row);
  // The statement's text depends only on the changed columns' names: made once per set of them.
  std::string& key = t.scratchKey;
  key.clear();
  int count = 0;
  for (size_t i = 0; i < r.values.size(); ++i) {
    if (!r.changed[i]) continue;
    key += r.layout->names[i];
    key += '\0';
    ++count;
  }
  if (count == 0) {
    // Nothing changed: no statement at all, unless the row was never looked up.
    if (!r.unread) return true;
    if (!HasRow(static_cast<uint32_t>(r.rowid))) return false;
    r.unread = false;
    return true;
  }
  auto found = t.updateSql.find(key);
  if (found == t.updateSql.end()) {
    if (t.updateSql.size() >= 64) t.updateSql.clear();  // bounded: column sets come from requests
    std::string sql = "UPDATE " + QuoteIdent(t.name) + " SET ";
    int k = 0;
    for (size_t i = 0; i < r.values.size(); ++i) {
      if (!r.changed[i]) continue;
      if (k > 0) sql += ", ";
      sql += QuoteIdent(r.layout->names[i]) + " = ?" + std::to_string(++k);
    }
    sql += " WHERE rowid = ?" + std::to_string(k + 1);
    found = t.updateSql.emplace(key, std::move(sql)).first;
  }
  Stmt st;
  if (!PrepareInternal(*t.conn, found->second, st, this)) return false;
  int k = 0;
  for (size_t i = 0; i < r.values.size(); ++i)
    if (r.changed[i]) BindValue(st.get(), ++k, r.values[i]);
  sqlite3_bind_int64(st.get(), k + 1, r.rowid);
  if (Step(*t.conn, st.get(), this) != SQLITE_DONE) return false;
  if (r.unread) {
    if (sqlite3_changes64(t.conn->db) == 0) {
      Raise(this, 2, err::kNoRecord, {Decimal(r.rowid), t.name16});
      return false;
    }
    r.unread = false;
  }
  std::fill(r.changed.begin(), r.changed.end(), uint8_t{0});
  return true;
}

bool CNkTable::InsertRow(CNkRow* row) {
  TableState& t = *m_table;
  ConnLock lock(t.conn->mutex);
  if (!Writable(this, row, true)) return false;
  RowState& r = *Access::Row(row);
  std::string names, marks;
  std::vector<size_t> cols;
  for (size_t i = 0; i < r.values.size(); ++i) {
    if (!r.changed[i]) continue;
    if (!cols.empty()) {
      names += ", ";
      marks += ", ";
    }
    names += QuoteIdent(r.layout->names[i]);
    marks += "?" + std::to_string(cols.size() + 1);
    cols.push_back(i);
  }
  std::string sql =
      "INSERT INTO " + QuoteIdent(t.name) +
      (cols.empty() ? std::string(" DEFAULT VALUES") : " (" + names + ") VALUES (" + marks + ")");
  Stmt st;
  if (!PrepareInternal(*t.conn, sql, st, this)) return false;
  for (size_t k = 0; k < cols.size(); ++k)
    BindValue(st.get(), static_cast<int>(k + 1), r.values[cols[k]]);
  if (Step(*t.conn, st.get(), this) != SQLITE_DONE) return false;
  r.rowid = sqlite3_last_insert_rowid(t.conn->db);
  r.hasRowid = true;
  r.isNew = false;
  for (size_t i : cols) r.changed[i] = 0;
  // The key column shows the id it now has.
  if (const Schema* s = CurrentSchema(t, nullptr)) {
    for (size_t i = 0; i < r.values.size(); ++i) {
      int col = s->Find(r.layout->names[i]);
      if (col >= 0 && s->cols[static_cast<size_t>(col)].rowidAlias) {
        r.values[i].type = Value::Int;
        r.values[i].i = r.rowid;
        r.textAt[i] = nullptr;
      }
    }
  }
  return true;
}
