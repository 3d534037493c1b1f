// Transactions of a connection: depth 0 takes the write lock at once (BEGIN IMMEDIATE, waiting
// up to the busy time-out); nested levels are savepoints nk1, nk2, ... Commit or rollback
// without a transaction succeeds.
#include "common/access.h"
#include "common/errors.h"
#include "db/conn_state.h"
#include "nkcore/dbdatasource.h"
#include "process/debug_log.h"

using namespace nkcore;

namespace {
bool SchemaVersion(ConnState& c, int64_t& value) {
  return ReadSchemaVersion(c, value, nullptr);
}

// The pager's counter: fresh once a transaction has read the file (BEGIN IMMEDIATE does), and
// moved by this connection's own commits as well.
bool DataVersion(ConnState& c, uint32_t& value) {
  unsigned int v = 0;
  if (sqlite3_file_control(c.db, "main", SQLITE_FCNTL_DATA_VERSION, &v) != SQLITE_OK) return false;
  value = v;
  return true;
}
}  // namespace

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
  if (c.depth == 0) {
    c.committed = false;
    c.txnRows = sqlite3_total_changes64(c.db);
    if (!SchemaVersion(c, c.txnSchema) || !DataVersion(c, c.txnVersion)) c.txnSchema = -1;
  }
  ++c.depth;
  return true;
}

bool CNkDBDataSource::CommitTransaction() {
  ConnState& c = *m_state;
  ConnLock lock(c.mutex);
  if (c.depth == 0) return true;
  // The schema is compared while the transaction still reads: after COMMIT it would take a new
  // read of the file.
  int64_t schema = -1;
  const bool sameSchema =
      c.depth == 1 && c.txnSchema != -1 && SchemaVersion(c, schema) && schema == c.txnSchema;
  const std::string sql = c.depth == 1 ? "COMMIT" : "RELEASE nk" + std::to_string(c.depth - 1);
  if (!ExecInternal(c, sql, this)) return false;
  if (--c.depth == 0) {
    const int64_t rows = sqlite3_total_changes64(c.db);
    c.committed = sameSchema && DataVersion(c, c.txnVersion);
    c.committedRows = rows - c.txnRows;
    c.txnRows = rows;
  }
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
  if (c.reading) ++c.readSerial;
  return c.reading;
}

void CNkDBDataSource::EndRead() {
  ConnState& c = *m_state;
  ConnLock lock(c.mutex);
  if (!c.reading) return;
  c.reading = false;
  if (sqlite3_get_autocommit(c.db) == 0) ExecInternal(c, "COMMIT", nullptr);
}

bool CNkDBDataSource::TransactionDataVersion(uint32_t& version) {
  ConnState& c = *m_state;
  ConnLock lock(c.mutex);
  // SQLite may have ended the transaction by itself (an I/O error): then nothing is given.
  if (c.db == nullptr || sqlite3_get_autocommit(c.db) != 0) return false;
  if (c.depth == 0) {
    // A read of BeginRead writes nothing; its version is fresh once its first read took the
    // snapshot (a write would have made it a write transaction).
    return c.reading && sqlite3_txn_state(c.db, "main") == SQLITE_TXN_READ &&
           DataVersion(c, version);
  }
  int64_t schema = -1;
  if (c.txnSchema == -1 || sqlite3_total_changes64(c.db) != c.txnRows ||
      !SchemaVersion(c, schema) || schema != c.txnSchema)
    return false;
  version = c.txnVersion;
  return true;
}

bool CNkDBDataSource::LastCommit(uint32_t& version, int64_t& rows) {
  ConnState& c = *m_state;
  ConnLock lock(c.mutex);
  uint32_t now = 0;
  if (c.db == nullptr || c.depth > 0 || !c.committed ||
      sqlite3_total_changes64(c.db) != c.txnRows || !DataVersion(c, now) || now != c.txnVersion)
    return false;
  version = now;
  rows = c.committedRows;
  return true;
}

CNkObject* CNkDBDataSource::KeptObject(const char* key) const {
  ConnLock lock(m_state->mutex);
  return KeptInMap(m_state->kept, key);
}

void CNkDBDataSource::KeepObject(const char* key, CNkObject* object) {
  ConnLock lock(m_state->mutex);
  KeepInMap(m_state->kept, key, object);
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
