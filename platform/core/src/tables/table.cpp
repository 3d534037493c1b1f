// CNkTable: column layouts re-read when the schema changes, QueryRows (the SQL built for a
// filter, run under the query authoriser and time budget), GetRow, HasRow and RowOfId, row
// buffers, memory blobs.
//   SELECT [DISTINCT] rowid, <fields> FROM "<table>" [WHERE <where>] [ORDER BY rowid] [LIMIT n]
#include "common/access.h"
#include "common/errors.h"
#include "common/text.h"
#include "db/bindings.h"
#include "db/sql_text.h"
#include "tables/table_state.h"

NK_IMPLEMENT_CLASS(CNkTable, CNkObject)

namespace nkcore {

TableState::~TableState() {
  if (ds != nullptr) ds->Release();
}

int Schema::Find(std::string_view name) const {
  auto it = index.find(Fold(name));
  return it == index.end() ? -1 : it->second;
}

int RowLayout::Find(std::string_view name) const {
  auto it = index.find(Fold(name));
  return it == index.end() ? -1 : it->second;
}

// When two names fold alike, emplace keeps the first position in index, while the three vectors
// still grow together so that positions stay aligned.
void RowLayout::Add(const std::string& name, bool isLazy) {
  index.emplace(Fold(name), static_cast<int>(names.size()));
  names.push_back(name);
  names16.push_back(U16(name));
  lazy.push_back(isLazy ? 1 : 0);
}

namespace {

// typeof() gives only the storage class name, so a row can be read without carrying its blob
// bytes.
std::string SelectItem(const std::string& name, bool lazy) {
  return lazy ? "typeof(" + QuoteIdent(name) + ")" : QuoteIdent(name);
}

// The order has to be the layout's own, because result columns are matched to names by position
// alone.
std::string SelectList(const RowLayout& l) {
  std::string out;
  for (size_t i = 0; i < l.names.size(); ++i) {
    if (i) out += ", ";
    out += SelectItem(l.names[i], l.lazy[i] != 0);
  }
  return out;
}

}  // namespace

namespace {
// Inside a read of BeginRead that has written nothing: its snapshot's schema cannot move.
bool InPlainRead(const ConnState& c) {
  // With a null schema name SQLite reports the highest state over all attached databases, so a
  // write to any of them ends the shortcut.
  return c.reading && c.depth == 0 && c.db != nullptr &&
         sqlite3_txn_state(c.db, nullptr) == SQLITE_TXN_READ;
}
}  // namespace

bool SyncSchemaVersion(ConnState& c, int64_t& version, CNkObject* err) {
  // Rows, models and classes of one request each ask: the read answers once.
  if (c.readSchemaSerial == c.readSerial && c.readSchema == c.layouts.version && InPlainRead(c)) {
    // The remembered version is used only while it equals the cache's version; otherwise the cache
    // would still have to be dropped below.
    version = c.readSchema;
    return true;
  }
  if (!ReadSchemaVersion(c, version, err)) return false;
  // Tested again after the read: a deferred transaction takes its snapshot at its first read, so
  // the state may have been none before it.
  if (InPlainRead(c)) {
    c.readSchemaSerial = c.readSerial;
    c.readSchema = version;
  }
  // CachedLayout compares no versions, so dropping the old layouts here is what keeps its answers
  // current.
  if (c.layouts.version != version) {
    c.layouts.Drop();
    c.layouts.version = version;
  }
  return true;
}

std::shared_ptr<const Schema> CachedLayout(ConnState& c, std::string_view name) {
  auto it = c.layouts.byName.find(Fold(name));
  return it == c.layouts.byName.end() ? nullptr : it->second;
}

namespace {

// Reads the table's columns at version; NULL with err set.
std::shared_ptr<const Schema> ReadLayout(ConnState& c, const TableState& t, int64_t version,
                                         CNkObject* err) {
  auto s = std::make_shared<Schema>();
  s->version = version;
  s->table = t.name;
  Stmt st;
  if (!PrepareInternal(c, "SELECT wr FROM pragma_table_list WHERE schema = 'main' AND name = ?1",
                       st, err))
    return nullptr;
  sqlite3_bind_text(st.get(), 1, t.name.c_str(), -1, SQLITE_TRANSIENT);
  // The name comparison is case-sensitive and relies on t.name being spelled as in the schema.
  // Without a row hasRowid stays true, and a missing table is caught later by its empty column
  // list.
  if (Step(c, st.get(), err) == SQLITE_ROW) s->hasRowid = sqlite3_column_int(st.get(), 0) == 0;
  st.Reset();
  if (!PrepareInternal(c, "SELECT name, type, pk, \"notnull\", hidden FROM pragma_table_xinfo(?1)",
                       st, err))
    return nullptr;
  sqlite3_bind_text(st.get(), 1, t.name.c_str(), -1, SQLITE_TRANSIENT);
  int pkCount = 0;
  int rc;
  while ((rc = Step(c, st.get(), err)) == SQLITE_ROW) {
    // Only the value 1 is skipped: generated columns report 2 or 3 and stay in the layout.
    if (sqlite3_column_int(st.get(), 4) == 1) continue;  // hidden columns of virtual tables
    Column col;
    col.name = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1));
    for (const char* p = type ? type : ""; *p; ++p)
      col.declType.push_back(*p >= 'a' && *p <= 'z' ? char(*p - 32) : *p);
    // Any declared type containing BLOB counts, such as LONGBLOB; a column declared without a type
    // is not lazy.
    col.lazy = col.declType.find("BLOB") != std::string::npos;
    col.notNull = sqlite3_column_int(st.get(), 3) != 0;
    if (sqlite3_column_int(st.get(), 2) > 0) {
      ++pkCount;
      // SQLite makes a rowid alias only of the exact type INTEGER; a key declared INT is a
      // separate column.
      col.rowidAlias = col.declType == "INTEGER";
    }
    s->index.emplace(Fold(col.name), static_cast<int>(s->cols.size()));
    s->cols.push_back(std::move(col));
  }
  // An error in mid-list would leave a partial column list, which must not reach the cache.
  if (rc != SQLITE_DONE) return nullptr;
  if (s->cols.empty()) {
    Raise(err, 2, err::kNoTable, {t.name16});
    return nullptr;
  }
  // Only a single-column key can alias the rowid: with PRIMARY KEY (a, b), both INTEGER, pkCount
  // is 2 and both marks are taken back.
  if (pkCount != 1 || !s->hasRowid)
    for (auto& col : s->cols) col.rowidAlias = false;

  auto layout = std::make_shared<RowLayout>();
  for (const auto& col : s->cols) layout->Add(col.name, col.lazy);
  // The rowid stands first because NewRow reads it from column 0 and the values from column 1 on.
  s->getRowSql =
      "SELECT rowid, " + SelectList(*layout) + " FROM " + QuoteIdent(t.name) + " WHERE rowid = ?1";
  s->fullLayout = std::move(layout);
  return s;
}

}  // namespace

// The returned pointer is owned by t.schema and holds only until a later call replaces it. The
// table's own copy needs both version and cache generation to match before the cache lookup is
// skipped.
const Schema* CurrentSchemaAt(TableState& t, int64_t version, CNkObject* err) {
  ConnState& c = *t.conn;
  if (t.schema && t.schema->version == version && t.layoutGeneration == c.layouts.generation)
    return t.schema.get();
  std::shared_ptr<const Schema> s = CachedLayout(c, t.name);
  if (!s) {
    s = ReadLayout(c, t, version, err);
    if (!s) return nullptr;
    c.layouts.byName[Fold(t.name)] = s;
  }
  // Layouts by field list and UPDATE texts were made from the old columns, so they go with the old
  // schema. Finding the same Schema object again keeps them.
  if (s != t.schema) {
    t.fullLayout = s->fullLayout;
    t.getRowSql = s->getRowSql;
    t.layouts.clear();
    t.updateSql.clear();
    t.schema = std::move(s);
  }
  t.layoutGeneration = c.layouts.generation;
  return t.schema.get();
}

const Schema* CurrentSchema(TableState& t, CNkObject* err) {
  int64_t version = 0;
  if (!SyncSchemaVersion(*t.conn, version, err)) return nullptr;
  return CurrentSchemaAt(t, version, err);
}

}  // namespace nkcore

using namespace nkcore;

// The table takes ownership of state, which the destructor deletes; self is an uncounted back
// pointer, since a counted one would keep the table alive forever.
CNkTable::CNkTable(TableState* state) : m_table(state) {
  state->self = this;
}
CNkTable::~CNkTable() {
  delete m_table;
}

const NkWChar* CNkTable::TableName() const {
  return m_table->name16.c_str();
}

// The caller receives a reference of its own and has to release it.
CNkDBDataSource* CNkTable::GetDataSource() {
  m_table->ds->AddRef();
  return m_table->ds;
}

// A NULL filter selects all columns and rows. For fields NAME, condition KIND = 1 and a top of 5
// the text becomes SELECT rowid, "NAME" FROM "<table>" WHERE KIND = 1 ORDER BY rowid LIMIT 5.
CNkCursor* CNkTable::QueryRows(const CNkQueryFilter* filter, bool readOnly) {
  TableState& t = *m_table;
  ConnLock lock(t.conn->mutex);
  const Schema* schema = CurrentSchema(t, this);
  if (schema == nullptr) return nullptr;
  const std::string fields = filter ? U8(View(filter->GetQueryFields())) : std::string();
  const std::string prefixText = filter ? U8(View(filter->GetPrefixClause())) : std::string();
  const std::string where = filter ? U8(View(filter->GetWhereClause())) : std::string();

  std::vector<FieldItem> items;
  if (!ParseFieldList(fields, items)) {
    Raise(this, 5, err::kBadFields, {U16(fields)});
    return nullptr;
  }
  Prefix prefix;
  if (!ParsePrefix(prefixText, prefix)) {
    Raise(this, 5, err::kBadPrefix, {U16(prefixText)});
    return nullptr;
  }
  bool counting = false;
  std::shared_ptr<const RowLayout> layout = t.fullLayout;
  if (!items.empty()) {
    // The key is the field text as given, so the same columns spaced differently make a second
    // entry.
    auto found = t.layouts.find(fields);
    if (found != t.layouts.end()) {
      layout = found->second;
      // The cache holds only the layout, so whether it counts rows is worked out again from its
      // names.
      for (const auto& n : layout->names) counting = counting || n == "count(*)";
    } else {
      auto l = std::make_shared<RowLayout>();
      for (const auto& item : items) {
        if (item.countAll) {
          l->Add("count(*)", false);
          counting = true;
          continue;
        }
        int col = schema->Find(item.name);
        // A known column takes the schema's spelling and lazy mark; an unknown name is kept as
        // asked and left to SQLite when the statement is prepared.
        l->Add(col >= 0 ? schema->cols[static_cast<size_t>(col)].name : item.name,
               col >= 0 && schema->cols[static_cast<size_t>(col)].lazy);
      }
      t.layouts.emplace(fields, l);
      layout = std::move(l);
    }
  }
  // DISTINCT over a hidden rowid would keep every row; aggregates have no row to point at.
  const bool withRowid = schema->hasRowid && !counting && !prefix.distinct;
  std::string sql = "SELECT ";
  if (prefix.distinct) sql += "DISTINCT ";
  if (withRowid) sql += "rowid, ";
  std::string list;
  for (size_t i = 0; i < layout->names.size(); ++i) {
    if (i) list += ", ";
    list += layout->names[i] == "count(*)" ? "count(*)"
                                           : SelectItem(layout->names[i], layout->lazy[i] != 0);
  }
  sql += list + " FROM " + QuoteIdent(t.name);
  if (!where.empty()) sql += " WHERE " + where;
  // Rows of every table come in key order unless the caller orders them.
  if (withRowid && !HasTopLevelOrderLimitGroup(where)) sql += " ORDER BY rowid";
  if (prefix.hasTop) sql += " LIMIT " + std::to_string(prefix.top);

  // DISTINCT rows that select OBJID still name one object each.
  int idColumn = -1;
  if (!withRowid && schema->hasRowid && !counting) {
    for (size_t i = 0; i < layout->names.size() && idColumn < 0; ++i) {
      const int col = schema->Find(layout->names[i]);
      if (col >= 0 && schema->cols[static_cast<size_t>(col)].rowidAlias)
        idColumn = static_cast<int>(i);
    }
  }

  Stmt st;
  if (!Prepare(*t.conn, AuthMode::Query, sql, st, this)) return nullptr;
  if (filter && !BindAll(*t.conn, st.get(), filter->Bindings(), 1, this)) return nullptr;
  // Allocated only after preparing and binding have succeeded, so the early returns above have no
  // state or references to give back.
  auto* cs = new CursorState;
  cs->ds = t.ds;
  cs->ds->AddRef();
  cs->conn = t.conn;
  cs->table = this;
  AddRef();
  cs->stmt = std::move(st);
  // Sharing the layout lets an open cursor outlive a clearing of t.layouts after a schema change.
  cs->layout = layout;
  cs->withRowid = withRowid;
  cs->idColumn = idColumn;
  // UpdateRow addresses rows by rowid, so rows selected without it are read-only even when
  // idColumn supplies an id.
  cs->readOnly = readOnly || !withRowid;
  cs->budget = true;
  cs->rowKind = t.rowKind;
  return MakeCursor(cs);
}

namespace {

// The schema check and the row read under one read transaction: each lone statement would take
// and drop the database's read lock by itself, which costs more than reading a cached row.
// Inside a caller's transaction nothing is begun.
class ReadScope {
 public:
  // A failed BEGIN only leaves m_began false; the reads then go on, each in its own implicit
  // transaction.
  explicit ReadScope(ConnState& c)
      : m_c(c),
        m_began(c.db != nullptr && c.depth == 0 && sqlite3_get_autocommit(c.db) != 0 &&
                ExecInternal(c, "BEGIN", nullptr)) {}
  ~ReadScope() {
    // SQLite may roll a transaction back by itself on some errors; autocommit is then on again and
    // a COMMIT would fail.
    if (m_began && sqlite3_get_autocommit(m_c.db) == 0) ExecInternal(m_c, "COMMIT", nullptr);
  }
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;

 private:
  ConnState& m_c;
  bool m_began;
};

// A row state of table t: counted table and data source, its connection and layout.
RowState* RowOfTable(TableState& t, const std::shared_ptr<const RowLayout>& layout) {
  auto* r = TakeRowState(*t.conn);
  r->table = t.self;
  r->table->AddRef();
  r->ds = t.ds;
  r->ds->AddRef();
  r->conn = t.conn;
  r->layout = layout;
  return r;
}

// A writable row of the table's full layout, every value set to fill.
RowState* WritableRow(TableState& t, const Value& fill) {
  // Leaves isNew and the rowid fields to the caller; values, changed and textAt must keep the
  // layout's length, as they are indexed by the same position.
  RowState* r = RowOfTable(t, t.fullLayout);
  r->values.assign(r->layout->names.size(), fill);
  r->changed.assign(r->values.size(), 0);
  r->textAt.assign(r->values.size(), nullptr);
  r->readOnly = false;
  return r;
}

}  // namespace

CNkRow* CNkTable::GetRow(uint32_t id) {
  TableState& t = *m_table;
  ConnLock lock(t.conn->mutex);
  // Declared after the lock, so its COMMIT still runs under the mutex.
  const ReadScope read(*t.conn);  // ends after the statement below is given back
  const Schema* schema = CurrentSchema(t, this);
  if (schema == nullptr) return nullptr;
  if (!schema->hasRowid) {
    Raise(this, 2, err::kNoRecord, {Decimal(id), t.name16});
    return nullptr;
  }
  Stmt st;
  if (!PrepareInternal(*t.conn, t.getRowSql, st, this)) return nullptr;
  // The unsigned id widens to 64 bits, so ids above 2147483647 stay positive.
  sqlite3_bind_int64(st.get(), 1, id);
  int rc = Step(*t.conn, st.get(), this);
  // SQLITE_DONE means the query worked but found no row, so the error is raised here; for other
  // failures Step was given this object to report on.
  if (rc == SQLITE_DONE) Raise(this, 2, err::kNoRecord, {Decimal(id), t.name16});
  if (rc != SQLITE_ROW) return nullptr;
  return NewRow(t, t.fullLayout, st.get(), true, false);
}

bool CNkTable::HasRow(uint32_t id) {
  TableState& t = *m_table;
  // UpdateRow calls this with the lock already held, so the mutex has to allow re-entry by the
  // same thread.
  ConnLock lock(t.conn->mutex);
  Stmt st;
  const std::string sql = "SELECT 1 FROM " + QuoteIdent(t.name) + " WHERE rowid = ?1";
  if (!PrepareInternal(*t.conn, sql, st, this)) return false;
  sqlite3_bind_int64(st.get(), 1, id);
  const int rc = Step(*t.conn, st.get(), this);
  if (rc == SQLITE_DONE) Raise(this, 2, err::kNoRecord, {Decimal(id), t.name16});
  return rc == SQLITE_ROW;
}

// Costs no row query: the id is taken on trust and unread records that. UpdateRow later finds out
// whether the row exists, by its change count or through HasRow when nothing was changed.
CNkRow* CNkTable::RowOfId(uint32_t id) {
  TableState& t = *m_table;
  ConnLock lock(t.conn->mutex);
  const Schema* schema = CurrentSchema(t, this);
  if (schema == nullptr) return nullptr;
  if (!schema->hasRowid) {
    Raise(this, 2, err::kNoRecord, {Decimal(id), t.name16});
    return nullptr;
  }
  Value unfetched;
  unfetched.type = Value::Unfetched;
  RowState* r = WritableRow(t, unfetched);
  r->rowid = id;
  r->hasRowid = true;
  r->unread = true;
  return MakeRow(t.rowKind, r);
}

CNkRow* CNkTable::CreateRowBuffer() {
  TableState& t = *m_table;
  ConnLock lock(t.conn->mutex);
  if (CurrentSchema(t, this) == nullptr) return nullptr;
  // Values start as Null with nothing marked changed, so InsertRow on an untouched buffer inserts
  // the column defaults.
  RowState* r = WritableRow(t, Value{});
  r->isNew = true;
  return MakeRow(t.rowKind, r);
}

CNkBlob* CNkTable::CreateBlob() {
  return MakeMemoryBlob({});
}

namespace nkcore {

// The statement must be standing on a row, and withRowid must match how its SELECT was built, or
// every value lands one position off.
CNkRow* NewRow(TableState& t, const std::shared_ptr<const RowLayout>& layout, sqlite3_stmt* s,
               bool withRowid, bool readOnly, int idColumn) {
  RowState* r = RowOfTable(t, layout);
  r->hasRowid = withRowid;
  if (withRowid) r->rowid = sqlite3_column_int64(s, 0);
  ReadValues(s, withRowid ? 1 : 0, *layout, r->values);
  // Without a leading rowid, layout and statement positions are equal. A value that is not an
  // integer leaves the row without an id.
  if (!withRowid && idColumn >= 0 && r->values[static_cast<size_t>(idColumn)].type == Value::Int) {
    r->rowid = r->values[static_cast<size_t>(idColumn)].i;
    r->hasRowid = true;
  }
  // Sized after ReadValues has filled values, so both arrays match it.
  r->changed.assign(r->values.size(), 0);
  r->textAt.assign(r->values.size(), nullptr);
  r->readOnly = readOnly;
  return MakeRow(t.rowKind, r);
}

}  // namespace nkcore
