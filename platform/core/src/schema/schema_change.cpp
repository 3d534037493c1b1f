// Schema changes of a table: AddField, DelField, ModifyField. Each runs inside a transaction (a
// savepoint when the caller has one open), so the column and its catalogue row commit or roll
// back together.
#include "common/access.h"
#include "common/errors.h"
#include "common/text.h"
#include "db/sql_text.h"
#include "schema/catalogue.h"

using namespace nkcore;

namespace {

// Changes a table's columns and keeps the NK_COLUMNS rows in step. The three methods take the
// connection lock, refuse read-only connections and check the field before they write. AddField
// and DelField pair an ALTER TABLE with a catalogue write between BeginTransaction and
// CommitTransaction, and leave through Fail when a step goes wrong, which rolls back and returns
// false. ModifyField writes one catalogue statement and leaves the column itself alone. Callers
// look for errors on the table object, so those of the data source are copied over.
bool Fail(CNkDBDataSource* ds) {
  ds->RollbackTransaction();
  return false;
}

bool FindInfo(TableState& t, const std::string& name, FieldInfo& out, CNkObject* err) {
  std::vector<FieldInfo> infos;
  if (!ReadFieldInfos(t, infos, err)) return false;
  for (auto& f : infos)
    if (EqualsNoCase(f.name, name)) {
      // Copied out because infos ends with this call. The name is now in the table's own spelling,
      // whatever case the caller used.
      out = f;
      return true;
    }
  Raise(err, 5, err::kNoField, {U16(name)});
  return false;
}

}  // namespace

bool CNkTable::AddField(CNkField* field) {
  TableState& t = *m_table;
  ConnLock lock(t.conn->mutex);
  if (t.conn->readOnly) {
    Raise(this, 12, err::kReadOnly);
    return false;
  }
  if (field == nullptr) {
    Raise(this, 6, err::kBadValue, {u"field"});
    return false;
  }
  const std::string name = U8(View(field->GetName()));
  const Schema* s = CurrentSchema(t, this);
  if (s == nullptr) return false;
  if (!ValidFieldName(name) || s->Find(name) >= 0) {
    Raise(this, 5, err::kBadFieldName, {View(field->GetName())});
    return false;
  }
  // Resolved before the transaction opens: a code without an SQL type, such as the 1 of a rowid
  // alias, cannot be added.
  const char* type = SqlTypeOf(field->GetFieldType());
  if (type == nullptr) {
    Raise(this, 5, err::kBadFieldName, {View(field->GetName())});
    return false;
  }
  const bool catalogue = TableExists(*t.conn, "NK_COLUMNS");
  if (!t.ds->BeginTransaction()) {
    CopyError(this, t.ds);
    return false;
  }
  if (!ExecInternal(
          *t.conn,
          "ALTER TABLE " + QuoteIdent(t.name) + " ADD COLUMN " + QuoteIdent(name) + " " + type,
          this))
    return Fail(t.ds);
  if (catalogue) {
    // REPLACE takes over a row left under the same name. A date-time field of length -1 becomes an
    // INTEGER column with a row of type 5 and size 0.
    Stmt st;
    if (!PrepareInternal(
            *t.conn,
            "INSERT OR REPLACE INTO NK_COLUMNS (TABLENAME, FIELDNAME, TYPE, SIZE, ISSYSTEM) "
            "VALUES (?1, ?2, ?3, ?4, 0)",
            st, this))
      return Fail(t.ds);
    sqlite3_bind_text(st.get(), 1, t.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st.get(), 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st.get(), 3, field->GetFieldType());
    sqlite3_bind_int(st.get(), 4, field->GetLength() > 0 ? field->GetLength() : 0);
    if (Step(*t.conn, st.get(), this) != SQLITE_DONE) return Fail(t.ds);
  }
  if (!t.ds->CommitTransaction()) {
    CopyError(this, t.ds);
    return Fail(t.ds);
  }
  return true;
}

bool CNkTable::DelField(const NkWChar* nameText) {
  TableState& t = *m_table;
  ConnLock lock(t.conn->mutex);
  if (t.conn->readOnly) {
    Raise(this, 12, err::kReadOnly);
    return false;
  }
  FieldInfo info;
  if (!FindInfo(t, U8(View(nameText)), info, this)) return false;
  // A column without a catalogue row counts as system unless the table is a class table, so such a
  // column cannot be dropped either.
  if (info.system) {
    Raise(this, 5, err::kSystemField, {U16(info.name)});
    return false;
  }
  const bool catalogue = TableExists(*t.conn, "NK_COLUMNS");
  if (!t.ds->BeginTransaction()) {
    CopyError(this, t.ds);
    return false;
  }
  // SQLite refuses to drop some columns, for example a primary key or an indexed one. The failure
  // then rolls back before the catalogue row is touched.
  if (!ExecInternal(*t.conn,
                    "ALTER TABLE " + QuoteIdent(t.name) + " DROP COLUMN " + QuoteIdent(info.name),
                    this))
    return Fail(t.ds);
  if (catalogue) {
    Stmt st;
    if (!PrepareInternal(*t.conn, "DELETE FROM NK_COLUMNS WHERE TABLENAME = ?1 AND FIELDNAME = ?2",
                         st, this))
      return Fail(t.ds);
    sqlite3_bind_text(st.get(), 1, t.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st.get(), 2, info.name.c_str(), -1, SQLITE_TRANSIENT);
    if (Step(*t.conn, st.get(), this) != SQLITE_DONE) return Fail(t.ds);
  }
  if (!t.ds->CommitTransaction()) {
    CopyError(this, t.ds);
    return Fail(t.ds);
  }
  return true;
}

bool CNkTable::ModifyField(CNkField* field) {
  TableState& t = *m_table;
  ConnLock lock(t.conn->mutex);
  if (t.conn->readOnly) {
    Raise(this, 12, err::kReadOnly);
    return false;
  }
  if (field == nullptr) {
    Raise(this, 6, err::kBadValue, {u"field"});
    return false;
  }
  FieldInfo info;
  if (!FindInfo(t, U8(View(field->GetName())), info, this)) return false;
  if (info.system) {
    Raise(this, 5, err::kSystemField, {U16(info.name)});
    return false;
  }
  if (!TableExists(*t.conn, "NK_COLUMNS")) return true;  // SQLite keeps no column length
  Stmt st;
  // A row already present keeps its type and system flag: with type 4 and size 20, a field of
  // length 50 leaves type 4 and size 50. The conflict target needs a unique key over both columns,
  // or the prepare fails.
  if (!PrepareInternal(*t.conn,
                       "INSERT INTO NK_COLUMNS (TABLENAME, FIELDNAME, TYPE, SIZE, ISSYSTEM) VALUES "
                       "(?1, ?2, ?3, ?4, 0) "
                       "ON CONFLICT (TABLENAME, FIELDNAME) DO UPDATE SET SIZE = excluded.SIZE",
                       st, this))
    return false;
  sqlite3_bind_text(st.get(), 1, t.name.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st.get(), 2, info.name.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(st.get(), 3, info.type);
  sqlite3_bind_int(st.get(), 4, field->GetLength() > 0 ? field->GetLength() : 0);
  return Step(*t.conn, st.get(), this) == SQLITE_DONE;
}
