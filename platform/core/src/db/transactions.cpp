// Transactions of a connection: depth 0 takes the write lock at once (BEGIN IMMEDIATE, waiting
// up to the busy time-out); nested levels are savepoints nk1, nk2, ... Commit or rollback
// without a transaction succeeds.
#include "common/access.h"
#include "common/errors.h"
#include "db/conn_state.h"
#include "nkcore/dbdatasource.h"
#include "process/debug_log.h"

using namespace nkcore;

bool CNkDBDataSource::BeginTransaction() {
  ConnState& c = *m_state;
  ConnLock lock(c.mutex);
  if (c.readOnly || c.db == nullptr) {
    Raise(this, 12, err::kReadOnly);
    return false;
  }
  if (c.reading && c.depth == 0) {  // a write ends a read that BeginRead left open
    c.reading = false;
    if (sqlite3_get_autocommit(c.db) == 0) ExecInternal(c, "COMMIT", nullptr);
  }
  const std::string sql =
      c.depth == 0 ? "BEGIN IMMEDIATE" : "SAVEPOINT nk" + std::to_string(c.depth);
  if (!ExecInternal(c, sql, this)) return false;
  ++c.depth;
  return true;
}

bool CNkDBDataSource::CommitTransaction() {
  ConnState& c = *m_state;
  ConnLock lock(c.mutex);
  if (c.depth == 0) return true;
  const std::string sql = c.depth == 1 ? "COMMIT" : "RELEASE nk" + std::to_string(c.depth - 1);
  if (!ExecInternal(c, sql, this)) return false;
  --c.depth;
  return true;
}

bool CNkDBDataSource::CommitTransactionRetain() {
  return CommitTransaction();
}

bool CNkDBDataSource::RollbackTransaction() {
  ConnState& c = *m_state;
  ConnLock lock(c.mutex);
  if (c.depth == 0) return true;
  bool ok;
  if (c.depth == 1) {
    ok = ExecInternal(c, "ROLLBACK", this);
    // SQLite may have rolled back by itself (a failed COMMIT, an I/O error): the depth follows it.
    if (!ok && sqlite3_get_autocommit(c.db)) ok = true;
  } else {
    const std::string name = "nk" + std::to_string(c.depth - 1);
    ok = ExecInternal(c, "ROLLBACK TO " + name, this) && ExecInternal(c, "RELEASE " + name, this);
  }
  c.layouts.Drop();
  if (ok) --c.depth;
  return ok;
}

bool CNkDBDataSource::BeginRead() {
  ConnState& c = *m_state;
  ConnLock lock(c.mutex);
  if (c.db == nullptr || c.reading || c.depth > 0 || sqlite3_get_autocommit(c.db) == 0)
    return false;
  // Deferred: the read lock is taken by the first read and held until EndRead.
  c.reading = ExecInternal(c, "BEGIN", nullptr);
  return c.reading;
}

void CNkDBDataSource::EndRead() {
  ConnState& c = *m_state;
  ConnLock lock(c.mutex);
  if (!c.reading) return;
  c.reading = false;
  if (sqlite3_get_autocommit(c.db) == 0) ExecInternal(c, "COMMIT", nullptr);
}

bool CNkDBDataSource::InTransaction() const {
  ConnLock lock(m_state->mutex);
  return m_state->depth > 0;
}

namespace nkcore {

// A connection falling idle must not keep the write lock: everything open is rolled back.
void RollbackOpenTransaction(CNkDBDataSource* ds) {
  ConnState& c = *Access::Conn(ds);
  ConnLock lock(c.mutex);
  if (c.reading && c.depth == 0) {  // an idle connection holds no snapshot either
    c.reading = false;
    if (c.db != nullptr && !sqlite3_get_autocommit(c.db)) ExecInternal(c, "COMMIT", nullptr);
  }
  if (c.depth == 0) return;
  DebugLine("NorkaCore: an open transaction of " + std::string(c.path) +
            " was rolled back when the connection fell idle");
  if (c.db != nullptr && !sqlite3_get_autocommit(c.db)) ExecInternal(c, "ROLLBACK", nullptr);
  c.depth = 0;
  c.layouts.Drop();
}

}  // namespace nkcore
