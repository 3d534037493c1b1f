// CNkDBDataSource: the connection's dataset and tables, outside SQL (ExecuteSQL, ReadOnlyQuery)
// and its connection info.
#include "common/access.h"
#include "common/errors.h"
#include "common/text.h"
#include "db/bindings.h"
#include "db/open_source.h"
#include "model/factories.h"
#include "nkcore/dataset.h"
#include "registry/registry.h"

NK_IMPLEMENT_CLASS(CNkDBDataSource, CNkObject)

using namespace nkcore;

// Takes ownership of state; the destructor deletes it, which closes the SQLite handle.
CNkDBDataSource::CNkDBDataSource(ConnState* state) : m_state(state) {}
CNkDBDataSource::~CNkDBDataSource() {
  delete m_state;
}

// The extra reference on ds is needed because the last release of self may drop its own reference
// on ds, which would destroy conn and its mutex while the lock is still held. ds.Release therefore
// comes after the lock's scope. The qualified CNkObject::Release bypasses an override, so one that
// calls this function does not recurse.
int32_t nkcore::ReleaseUnderConnLock(CNkObject& self, CNkDBDataSource& ds, ConnState& conn) {
  ds.AddRef();
  int32_t n;
  {
    ConnLock lock(conn.mutex);
    n = self.CNkObject::Release();
  }
  ds.Release();
  return n;
}

const NkWChar* CNkDBDataSource::GetName() const {
  return m_state->name.c_str();
}

bool CNkDBDataSource::IsReadOnlyDataSource() const {
  return m_state->kind == SourceKind::TileStore || m_state->kind == SourceKind::Package;
}

// A model answers its own dataset; a package with a named model database opens that one on first
// use and keeps it in c.inner. Everything else gets error 12.
CNkDataset* CNkDBDataSource::OpenDataset() {
  ConnState& c = *m_state;
  CNkDBDataSource* inner = nullptr;
  {
    ConnLock lock(c.mutex);
    if (c.kind == SourceKind::Model) return DatasetOf(c);
    if (c.kind != SourceKind::Package || c.datasetPath.empty()) {
      Raise(this, 12, err::kReadOnly);
      return nullptr;
    }
    if (c.inner == nullptr) {
      OpenError e;
      c.inner = OpenReadOnlyModel(c.name, c.datasetPath, Registry::Get().Current(), e);
      if (c.inner == nullptr) {
        Raise(this, e.code, "%s", {e.text});
        return nullptr;
      }
    }
    inner = c.inner;
    // Our own reference keeps inner alive once the lock is gone.
    inner->AddRef();
  }
  // The package's model database is a connection of its own: its lock, not ours.
  CNkDataset* d = inner->OpenDataset();
  // The caller holds the package, not inner, so the error has to be copied over before inner is
  // released.
  if (d == nullptr) CopyError(this, inner);
  inner->Release();
  return d;
}

CNkTable* CNkDBDataSource::OpenTable(const NkWChar* tableName) {
  ConnLock lock(m_state->mutex);
  if (m_state->db == nullptr) {
    Raise(this, 2, err::kNoTable, {View(tableName)});
    return nullptr;
  }
  return OpenTableOf(*m_state, View(tableName), TableKind::Plain, this);
}

bool CNkDBDataSource::ExecuteSQL(const NkWChar* sql) {
  return ExecuteSQL(sql, CNkSqlBindings());
}

// Runs one statement to its end and discards its rows. Each failure goes through fail, which also
// copies the error to the connection's dataset when there is one.
bool CNkDBDataSource::ExecuteSQL(const NkWChar* sql, const CNkSqlBindings& params) {
  ConnState& c = *m_state;
  ConnLock lock(c.mutex);
  auto fail = [&]() {
    if (c.dataset != nullptr) CopyError(c.dataset, this);
    return false;
  };
  if (c.db == nullptr) {
    Raise(this, 12, err::kReadOnly);
    return fail();
  }
  Stmt st;
  if (!Prepare(c, AuthMode::Exec, U8(View(sql)), st, this)) return fail();
  // Tested before the first step, so a writing statement on a read-only connection is refused
  // without running.
  if (c.readOnly && !sqlite3_stmt_readonly(st.get())) {
    Raise(this, 12, err::kReadOnly);
    return fail();
  }
  if (!BindAll(c, st.get(), params, 1, this)) return fail();
  int rc;
  while ((rc = Step(c, st.get(), this)) == SQLITE_ROW) {
  }
  return rc == SQLITE_DONE ? true : fail();
}

// Only prepares the query: the columns are known before any row is read, and stepping is left to
// the cursor.
CNkCursor* CNkDBDataSource::ReadOnlyQuery(const NkWChar* sql) {
  ConnState& c = *m_state;
  ConnLock lock(c.mutex);
  if (c.db == nullptr) {
    Raise(this, 12, err::kReadOnly);
    return nullptr;
  }
  Stmt st;
  if (!Prepare(c, AuthMode::Query, U8(View(sql)), st, this)) return nullptr;
  auto layout = std::make_shared<RowLayout>();
  const int n = sqlite3_column_count(st.get());
  for (int i = 0; i < n; ++i) {
    const char* name = sqlite3_column_name(st.get(), i);
    layout->Add(name ? name : "", false);
  }
  auto* cs = new CursorState;
  cs->ds = this;
  // The cursor's reference on the connection; it also keeps cs->conn valid, which is a plain
  // pointer.
  AddRef();
  cs->conn = &c;
  cs->stmt = std::move(st);
  cs->layout = std::move(layout);
  cs->withRowid = false;
  cs->readOnly = true;
  cs->budget = true;
  return MakeCursor(cs);
}

CNkDBConnectionInfo* CNkDBDataSource::GetConnectionInfo() {
  ConnLock lock(m_state->mutex);
  // A package's path is its folder, so the file to name is its store.
  const std::string& file =
      m_state->kind == SourceKind::Package ? m_state->storePath : m_state->path;
  return MakeConnectionInfo(U16(file));
}
