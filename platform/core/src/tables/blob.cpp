// CNkBlob: a blob column read on first use through the connection's cached statement (an
// incremental blob handle compiles a statement of its own on every open), or a memory blob that
// callers fill with AddData.
#include <cstring>
#include <limits>
#include <memory>

#include "common/access.h"
#include "common/errors.h"
#include "common/text.h"
#include "db/sql_text.h"
#include "tables/table_state.h"

// Serves a blob's bytes either from a database column or from memory; a null ds marks the memory
// kind. A database blob starts as just a table, column and rowid, and OpenHandle loads the whole
// value through StepBlobValue when GetData, GetLength or BlobBytes first needs it. GetData then
// hands it out piece by piece, with StillCurrent checking that the row still holds the same bytes.
// Ended database states go to a pool on the connection, from which MakeDbBlob takes them, so both
// work under the connection lock.
NK_IMPLEMENT_CLASS(CNkBlob, CNkObject)

namespace nkcore {

BlobState::~BlobState() {
  if (ds != nullptr) ds->Release();
}

CNkBlob* MakeDbBlob(ConnState& c, CNkDBDataSource* ds, const std::string& table,
                    const std::string& column, int64_t rowid) {
  ConnLock lock(c.mutex);
  BlobState* b = nullptr;
  auto* pool = static_cast<RowPool*>(c.rowPool.get());
  if (pool != nullptr && !pool->spareBlobs.empty()) {
    b = pool->spareBlobs.back().release();
    pool->spareBlobs.pop_back();
  } else {
    b = new BlobState;
  }
  // The blob holds its own reference to the data source, because conn is a bare pointer that must
  // not outlive the connection.
  b->ds = ds;
  ds->AddRef();
  b->conn = &c;
  b->table = table;
  b->column = column;
  b->rowid = rowid;
  return Access::New<CNkBlob>(b);
}

void EndBlobState(BlobState* b) {
  CNkDBDataSource* ds = b->ds;
  if (ds == nullptr) {
    delete b;
    return;
  }
  // Cleared so that the destructor does not release it again; the local copy carries the reference
  // to the end.
  b->ds = nullptr;
  {
    // The reference is dropped after the lock: the last one may end the connection.
    ConnLock lock(b->conn->mutex);
    if (!b->conn->rowPool) b->conn->rowPool = std::make_shared<RowPool>();
    auto* pool = static_cast<RowPool*>(b->conn->rowPool.get());
    if (pool->spareBlobs.size() < RowPool::kKept) {
      // The table, column and rowid can stay, since MakeDbBlob overwrites them. The opened flag
      // must go back to false, or the next blob would answer from the emptied bytes.
      b->length = 0;
      b->opened = false;
      b->bytes.clear();
      b->pos = 0;
      b->changesAt = 0;
      pool->spareBlobs.emplace_back(b);
      b = nullptr;
    }
  }
  delete b;
  ds->Release();
}

CNkBlob* MakeMemoryBlob(std::string bytes) {
  auto* b = new BlobState;
  b->bytes = std::move(bytes);
  b->length = static_cast<uint32_t>(b->bytes.size());
  b->opened = true;
  return Access::New<CNkBlob>(b);
}

namespace {

// What an incremental blob open answers for a value that is no blob.
void RaiseNotBlob(int type, CNkObject* err) {
  const char* name = type == SQLITE_NULL ? "null" : type == SQLITE_INTEGER ? "integer" : "real";
  Raise(err, 13, err::kDbFailed, {U16(std::string("cannot open value of type ") + name)});
}

bool OpenHandle(BlobState& b, CNkObject* err) {
  if (b.opened) return true;
  Stmt st;
  bool isNull = false;
  if (!StepBlobValue(*b.conn, b.table, b.column, b.rowid, st, isNull, err)) {
    // StepBlobValue leaves a NULL unreported so that its callers can choose; here it is an error.
    if (isNull) RaiseNotBlob(SQLITE_NULL, err);
    return false;
  }
  const void* p = sqlite3_column_blob(st.get(), 0);
  const int n = sqlite3_column_bytes(st.get(), 0);
  // SQLite gives a null pointer for a zero-length blob, which counts as an empty value here.
  b.bytes.assign(static_cast<const char*>(p), p != nullptr ? static_cast<size_t>(n) : 0);
  b.length = static_cast<uint32_t>(b.bytes.size());
  b.opened = true;
  b.changesAt = sqlite3_total_changes64(b.conn->db);
  return true;
}

// The row written on this connection since the bytes were read: they still answer only while
// the value is the same, else the blob fails as an expired incremental handle does.
bool StillCurrent(BlobState& b, CNkObject* err) {
  // The counter also moves for changes to other rows. If one takes it from 10 to 11, the bytes are
  // compared once, and storing 11 spares the next call the comparison.
  const int64_t now = sqlite3_total_changes64(b.conn->db);
  if (now == b.changesAt) return true;
  Stmt st;
  bool isNull = false;
  const bool same = StepBlobValue(*b.conn, b.table, b.column, b.rowid, st, isNull, nullptr) &&
                    static_cast<size_t>(sqlite3_column_bytes(st.get(), 0)) == b.bytes.size() &&
                    (b.bytes.empty() || std::memcmp(sqlite3_column_blob(st.get(), 0),
                                                    b.bytes.data(), b.bytes.size()) == 0);
  if (!same) {
    Raise(err, 13, err::kDbFailed, {U16(sqlite3_errstr(SQLITE_ABORT))});
    return false;
  }
  b.changesAt = now;
  return true;
}

}  // namespace

bool BlobBytes(const CNkBlob* blob, std::string& out) {
  BlobState& b = *Access::Blob(blob);
  if (b.ds == nullptr) {
    out = b.bytes;
    return true;
  }
  ConnLock lock(b.conn->mutex);
  if (!OpenHandle(b, const_cast<CNkBlob*>(blob))) return false;
  out = b.bytes;
  return true;
}

bool StepBlobValue(ConnState& c, std::string_view table, std::string_view column, int64_t rowid,
                   Stmt& out, bool& isNull, CNkObject* err) {
  isNull = false;
  // The buffer is shared by the whole connection, so the caller must hold its lock.
  std::string& sql = c.scratchSql;
  sql.assign("SELECT ");
  AppendQuotedIdent(sql, column);
  // Naming main keeps a temporary table of the same name from being read instead.
  sql.append(" FROM main.");
  AppendQuotedIdent(sql, table);
  sql.append(" WHERE rowid = ?1");
  if (!PrepareInternal(c, sql, out, err)) return false;
  sqlite3_bind_int64(out.get(), 1, rowid);
  const int rc = Step(c, out.get(), err);
  if (rc == SQLITE_DONE) {
    Raise(err, 13, err::kDbFailed, {U16("no such rowid: " + std::to_string(rowid))});
    return false;
  }
  if (rc != SQLITE_ROW) return false;
  const int type = sqlite3_column_type(out.get(), 0);
  // The statement stays on the row, so the caller can read column 0 from it.
  if (type == SQLITE_BLOB || type == SQLITE_TEXT) return true;
  isNull = type == SQLITE_NULL;
  if (!isNull) RaiseNotBlob(type, err);
  return false;
}

bool ReadBlobBytes(ConnState& c, const std::string& table, const std::string& column, int64_t rowid,
                   std::vector<uint8_t>& out, bool& isNull, CNkObject* err) {
  Stmt st;
  // False with isNull set means the value is NULL, and no error was raised.
  if (!StepBlobValue(c, table, column, rowid, st, isNull, err)) return false;
  const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st.get(), 0));
  const int n = sqlite3_column_bytes(st.get(), 0);
  if (p == nullptr)
    out.clear();
  else
    out.assign(p, p + n);
  return true;
}

}  // namespace nkcore

using namespace nkcore;

CNkBlob::CNkBlob(BlobState* state) : m_state(state) {}
CNkBlob::~CNkBlob() {
  EndBlobState(m_state);
}

int CNkBlob::GetData(void* buffer, int room) {
  BlobState& b = *m_state;
  if (buffer == nullptr || room < 1) {
    Raise(this, 6, err::kBadValue, {u"room"});
    return -1;
  }
  std::unique_lock<std::recursive_mutex> lock;
  if (b.ds != nullptr) {
    lock = std::unique_lock<std::recursive_mutex>(b.conn->mutex);
    if (!OpenHandle(b, this)) return -1;
  }
  if (b.length == 0) {
    Raise(this, 16, err::kNoData);
    return 0;
  }
  // Tested before StillCurrent, so a fully read blob ends with 0 even if its row has changed
  // since. Ten bytes read with room 4 come as 4, 4, 2 and then 0.
  if (b.pos >= b.length) return 0;
  if (b.ds != nullptr && !StillCurrent(b, this)) return -1;
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(room), b.length - b.pos);
  std::memcpy(buffer, b.bytes.data() + b.pos, n);
  b.pos += n;
  return static_cast<int>(n);
}

bool CNkBlob::AddData(const void* bytes, uint32_t length) {
  BlobState& b = *m_state;
  if (b.ds != nullptr) {
    Raise(this, 5, err::kNotWritable);
    return false;
  }
  if (length == 0) return true;
  // The total may not pass 4294967295, the largest value that the 32-bit length can hold.
  if (bytes == nullptr || b.bytes.size() + length > std::numeric_limits<uint32_t>::max()) {
    Raise(this, 6, err::kBadValue, {u"length"});
    return false;
  }
  b.bytes.append(static_cast<const char*>(bytes), length);
  b.length = static_cast<uint32_t>(b.bytes.size());
  return true;
}

uint32_t CNkBlob::GetLength() const {
  BlobState& b = *m_state;
  if (b.ds == nullptr) return b.length;
  ConnLock lock(b.conn->mutex);
  // A failed read shows only as an error raised on the blob, not in the return type.
  OpenHandle(b, const_cast<CNkBlob*>(this));
  return b.length;
}
