// CNkBlob: a blob column read incrementally with sqlite3_blob_read straight into the caller's
// buffer, or a memory blob that callers fill with AddData.
#include <cstring>
#include <limits>

#include "common/access.h"
#include "common/errors.h"
#include "common/text.h"
#include "tables/table_state.h"

NK_IMPLEMENT_CLASS(CNkBlob, CNkObject)

namespace nkcore {

BlobState::~BlobState() {
  if (ds == nullptr) return;
  {
    ConnLock lock(conn->mutex);
    if (handle != nullptr) sqlite3_blob_close(handle);
  }
  ds->Release();
}

CNkBlob* MakeDbBlob(ConnState& c, CNkDBDataSource* ds, const std::string& table,
                    const std::string& column, int64_t rowid) {
  auto* b = new BlobState;
  b->ds = ds;
  ds->AddRef();
  b->conn = &c;
  b->table = table;
  b->column = column;
  b->rowid = rowid;
  return Access::New<CNkBlob>(b);
}

CNkBlob* MakeMemoryBlob(std::string bytes) {
  auto* b = new BlobState;
  b->bytes = std::move(bytes);
  b->length = static_cast<uint32_t>(b->bytes.size());
  b->opened = true;
  return Access::New<CNkBlob>(b);
}

namespace {

bool OpenHandle(BlobState& b, CNkObject* err) {
  if (b.opened) return true;
  int rc = sqlite3_blob_open(b.conn->db, "main", b.table.c_str(), b.column.c_str(), b.rowid, 0,
                             &b.handle);
  if (rc != SQLITE_OK) {
    SetDbError(*b.conn, rc, err);
    if (b.handle) sqlite3_blob_close(b.handle);
    b.handle = nullptr;
    return false;
  }
  b.length = static_cast<uint32_t>(sqlite3_blob_bytes(b.handle));
  b.opened = true;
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
  auto* self = const_cast<CNkBlob*>(blob);
  if (!OpenHandle(b, self)) return false;
  out.resize(b.length);
  if (b.length > 0) {
    int rc = sqlite3_blob_read(b.handle, out.data(), static_cast<int>(b.length), 0);
    if (rc != SQLITE_OK) {
      SetDbError(*b.conn, rc, self);
      return false;
    }
  }
  return true;
}

bool ReadBlobBytes(ConnState& c, const std::string& table, const std::string& column, int64_t rowid,
                   std::vector<uint8_t>& out, bool& isNull, CNkObject* err) {
  isNull = false;
  sqlite3_blob* h = nullptr;
  int rc = sqlite3_blob_open(c.db, "main", table.c_str(), column.c_str(), rowid, 0, &h);
  if (rc != SQLITE_OK) {
    // A NULL value cannot be opened; tell that apart from a real failure.
    const std::string msg = sqlite3_errmsg(c.db);
    if (h) sqlite3_blob_close(h);
    if (msg.find("type null") != std::string::npos) {
      isNull = true;
      return false;
    }
    SetDbError(c, rc, err);
    return false;
  }
  const int n = sqlite3_blob_bytes(h);
  out.resize(static_cast<size_t>(n));
  rc = n > 0 ? sqlite3_blob_read(h, out.data(), n, 0) : SQLITE_OK;
  sqlite3_blob_close(h);
  if (rc != SQLITE_OK) {
    SetDbError(c, rc, err);
    return false;
  }
  return true;
}

}  // namespace nkcore

using namespace nkcore;

CNkBlob::CNkBlob(BlobState* state) : m_state(state) {}
CNkBlob::~CNkBlob() {
  delete m_state;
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
  if (b.pos >= b.length) {
    // Done: let go of the handle so it holds no read transaction.
    if (b.handle != nullptr) {
      sqlite3_blob_close(b.handle);
      b.handle = nullptr;
    }
    return 0;
  }
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(room), b.length - b.pos);
  if (b.ds == nullptr) {
    std::memcpy(buffer, b.bytes.data() + b.pos, n);
  } else {
    if (b.handle == nullptr) {
      Raise(this, 13, err::kDbFailed, {u"blob closed"});
      return -1;
    }
    int rc = sqlite3_blob_read(b.handle, buffer, static_cast<int>(n), static_cast<int>(b.pos));
    if (rc != SQLITE_OK) {
      SetDbError(*b.conn, rc, this);
      return -1;
    }
  }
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
  OpenHandle(b, const_cast<CNkBlob*>(this));
  return b.length;
}
