// CNkTable::GetFields: the columns now, in column order, joined with NK_COLUMNS. A column
// without a catalogue row takes its type from the declared type, and is a system field unless
// the table is a class table. Read fresh on every call, so a change on any connection shows.
#include <unordered_map>

#include "common/access.h"
#include "common/text.h"
#include "schema/catalogue.h"

namespace nkcore {
namespace {

// Builds a table's field list by laying catalogue rows over the schema's columns. GetFields holds
// the connection lock while ReadFieldInfos loads the catalogue into a map keyed by folded name,
// then walks the columns and uses either the matching row or FallbackType. TableExists guards both
// catalogue queries, because either table may be absent. The schema changes look their fields up
// through ReadFieldInfos too.
int FallbackType(const Column& c) {
  const std::string& t = c.declType;
  if (c.rowidAlias) return 1;
  // The order of the tests decides mixed names, as in SQLite's affinity rules: "CHARINT" contains
  // both INT and CHAR and gives 2, while "DECIMAL(10,2)" matches none and falls through to 3.
  if (t.find("INT") != std::string::npos) return 2;
  if (t.find("CHAR") != std::string::npos || t.find("CLOB") != std::string::npos ||
      t.find("TEXT") != std::string::npos)
    return 4;
  if (t.empty() || t.find("BLOB") != std::string::npos) return 6;
  return 3;
}

}  // namespace

bool TableExists(ConnState& c, const char* name) {
  Stmt st;
  if (!PrepareInternal(
          c, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE", st,
          nullptr))
    return false;
  sqlite3_bind_text(st.get(), 1, name, -1, SQLITE_TRANSIENT);
  return sqlite3_step(st.get()) == SQLITE_ROW;
}

bool ReadFieldInfos(TableState& t, std::vector<FieldInfo>& out, CNkObject* err) {
  ConnState& c = *t.conn;
  const Schema* s = CurrentSchema(t, err);
  if (s == nullptr) return false;
  struct Entry {
    int type, size;
    bool system;
  };
  std::unordered_map<std::string, Entry> catalogue;
  if (TableExists(c, "NK_COLUMNS")) {
    Stmt st;
    if (!PrepareInternal(
            c, "SELECT FIELDNAME, TYPE, SIZE, ISSYSTEM FROM NK_COLUMNS WHERE TABLENAME = ?1", st,
            err))
      return false;
    sqlite3_bind_text(st.get(), 1, t.name.c_str(), -1, SQLITE_TRANSIENT);
    int rc;
    while ((rc = Step(c, st.get(), err)) == SQLITE_ROW)
      catalogue[Fold(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)))] = {
          sqlite3_column_int(st.get(), 1), sqlite3_column_int(st.get(), 2),
          sqlite3_column_int(st.get(), 3) != 0};
    if (rc != SQLITE_DONE) return false;
  }
  bool classTable = false;
  if (TableExists(c, "NK_DATACLASS")) {
    Stmt st;
    // With no error object, a failed prepare just leaves classTable false, so columns without a
    // catalogue row count as system fields.
    if (PrepareInternal(c, "SELECT 1 FROM NK_DATACLASS WHERE TABLENAME = ?1", st, nullptr)) {
      sqlite3_bind_text(st.get(), 1, t.name.c_str(), -1, SQLITE_TRANSIENT);
      classTable = sqlite3_step(st.get()) == SQLITE_ROW;
    }
  }
  // Cleared only once the reads that can fail are done, so a false return leaves the caller's
  // vector as it was.
  out.clear();
  for (const Column& col : s->cols) {
    FieldInfo f;
    f.name = col.name;
    // A rowid alias never stores NULL, even when declared without NOT NULL.
    f.nullable = !col.notNull && !col.rowidAlias;
    auto it = catalogue.find(Fold(col.name));
    if (it != catalogue.end()) {
      f.type = it->second.type;
      f.size = it->second.size;
      f.system = it->second.system;
    } else {
      f.type = FallbackType(col);
      f.system = col.rowidAlias || !classTable;
    }
    out.push_back(std::move(f));
  }
  return true;
}

}  // namespace nkcore

using namespace nkcore;

CNkFieldCollection* CNkTable::GetFields() {
  ConnLock lock(m_table->conn->mutex);
  std::vector<FieldInfo> infos;
  if (!ReadFieldInfos(*m_table, infos, this)) return nullptr;
  auto* fields = new CNkFieldCollection();
  for (const FieldInfo& f : infos) {
    auto* field = new CNkField(U16(f.name).c_str(), f.type, f.size, f.nullable);
    Access::SetSystem(field, f.system);
    field->SetEditEnable(!f.system);
    fields->Add(field);
    // Gives up the creating reference once the collection has the field.
    field->Release();
  }
  return fields;
}
