// Typed reads of named columns (see row_fields.h).
#include "model/row_fields.h"

#include <cmath>

#include "common/access.h"
#include "common/errors.h"
#include "common/text.h"
#include "db/sql_text.h"
#include "nkfcu/NkJson.h"
#include "tables/value_convert.h"

namespace nkcore {

// Converts named column values for the model's row classes and runs their lookups by one text key.
// The readers start from FieldValue and treat a missing column like one without a usable value,
// which each reports in its own way: false, a fallback, a flag or a null pointer. They take no
// lock themselves, so callers hold the connection's lock around them; FirstRowWhere takes it
// itself.
bool IntField(const RowState& r, std::string_view name, int64_t& out) {
  const Value* v = FieldValue(r, name);
  if (v == nullptr) return false;
  if (v->type == Value::Int) {
    out = v->i;
    return true;
  }
  // The cast drops the fraction towards zero, so 2.9 gives 2 and -2.9 gives -2. NaN and infinities
  // have no integer value and must not reach it.
  if (v->type == Value::Real && std::isfinite(v->d)) {
    out = static_cast<int64_t>(v->d);
    return true;
  }
  int32_t x = 0;
  if (ToInt32(*v, x)) {
    out = x;
    return true;
  }
  return false;
}

int64_t IntOr(const RowState& r, std::string_view name, int64_t fallback) {
  int64_t v = 0;
  return IntField(r, name, v) ? v : fallback;
}

double RealOr(const RowState& r, std::string_view name, double fallback) {
  const Value* v = FieldValue(r, name);
  double d = 0;
  return v != nullptr && ToDouble(*v, d) ? d : fallback;
}

bool IsNullField(const RowState& r, std::string_view name) {
  const Value* v = FieldValue(r, name);
  return v == nullptr || v->type == Value::Null;
}

std::string Utf8Field(const RowState& r, std::string_view name, bool* isNull) {
  const Value* v = FieldValue(r, name);
  std::string out;
  const bool ok = v != nullptr && ToText(*v, out);
  // The flag means that no text could be had: it is also set for a missing column or a value
  // ToText refuses, while an empty text leaves it false.
  if (isNull) *isNull = !ok;
  return out;
}

CMyJsonObj* JsonField(const RowState& r, std::string_view name, CNkObject* err) {
  bool isNull = false;
  std::string text = Utf8Field(r, name, &isNull);
  if (isNull) {
    Raise(err, 16, err::kNoData);
    return nullptr;
  }
  auto* obj = new CMyJsonObj();
  if (!obj->LoadUTF8(text.data(), text.size())) {
    // The message comes from obj, so it must be raised before obj is deleted.
    Raise(err, 5, err::kBadDefinition, {std::u16string_view(obj->GetErrMsg())});
    delete obj;
    return nullptr;
  }
  return obj;
}

CNkBlob* BlobField(const RowState& r, std::string_view name) {
  const Value* v = FieldValue(r, name);
  if (v == nullptr) return nullptr;
  if (v->type == Value::Blob) return MakeMemoryBlob(v->s);
  if (v->type != Value::LazyBlob || r.table == nullptr || !r.hasRowid) return nullptr;
  TableState& t = *Access::Table(r.table);
  // No error object is passed, so a failure here shows only as a null result.
  const Schema* s = CurrentSchema(t, nullptr);
  int col = s ? s->Find(name) : -1;
  if (col < 0) return nullptr;
  return MakeDbBlob(*r.conn, r.ds, t.name, s->cols[static_cast<size_t>(col)].name, r.rowid);
}

CNkRow* FirstRowWhere(CNkTable* table, const std::string& where, std::string_view text,
                      CNkObject* err, std::u16string_view what) {
  TableState& t = *Access::Table(table);
  ConnLock lock(t.conn->mutex);
  if (CurrentSchema(t, err) == nullptr) return nullptr;
  // The full select list of GetRow, with another condition; made once per layout, so the
  // statement cache finds its statement without new text.
  if (t.whereBase != t.getRowSql) {
    t.whereSql.clear();
    t.whereBase = t.getRowSql;
  }
  std::string& sql = t.whereSql[where];
  if (sql.empty())
    sql = t.getRowSql.substr(0, t.getRowSql.rfind(" WHERE ")) + " WHERE " + where +
          " ORDER BY rowid LIMIT 1";
  Stmt st;
  if (!PrepareInternal(*t.conn, sql, st, err)) return nullptr;
  sqlite3_bind_text64(st.get(), 1, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  const int rc = Step(*t.conn, st.get(), err);
  // Only a finished search without a row means "not found". Other failures had err passed to Step
  // and are not overwritten here.
  if (rc == SQLITE_DONE) Raise(err, 2, err::kNoNamed, {what, U16(text)});
  if (rc != SQLITE_ROW) return nullptr;
  // fullLayout fits only because the select list was taken over unchanged from getRowSql.
  return NewRow(t, t.fullLayout, st.get(), true, false);
}

}  // namespace nkcore
