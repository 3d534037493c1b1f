// The test kit's SQLite writer (see sqlite_writer.h).
#include "sqlite_writer.h"

#include <unistd.h>

#include <filesystem>

namespace nktest::detail {

// Wraps SQLite statements and connections so that failures to open, prepare or step throw with a
// message. A statement is prepared once, bound by index from 1 through chained calls, and made
// ready for the next row by Run. It must be destroyed before its Db, as a connection with live
// statements does not close. Finished files are built under a temporary name and moved over the
// target by ReplaceFile.
Stmt::Stmt(sqlite3* db, const std::string& sql) : m_db(db) {
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &m_s, nullptr) != SQLITE_OK)
    throw std::runtime_error("prepare failed: " + std::string(sqlite3_errmsg(db)) + " in " + sql);
}

Stmt& Stmt::Int(int i, int64_t v) {
  sqlite3_bind_int64(m_s, i, v);
  return *this;
}
Stmt& Stmt::Real(int i, double v) {
  sqlite3_bind_double(m_s, i, v);
  return *this;
}
Stmt& Stmt::Text(int i, const std::string& v) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary string may die before Run.
  sqlite3_bind_text64(m_s, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return *this;
}
Stmt& Stmt::Blob(int i, const std::vector<uint8_t>& v) {
  // An empty vector is still a blob (zero bytes), not NULL.
  sqlite3_bind_blob64(m_s, i, v.empty() ? "" : static_cast<const void*>(v.data()), v.size(),
                      SQLITE_TRANSIENT);
  return *this;
}
Stmt& Stmt::Null(int i) {
  sqlite3_bind_null(m_s, i);
  return *this;
}

void Stmt::Run() {
  int rc;
  while ((rc = sqlite3_step(m_s)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE)
    throw std::runtime_error("step failed: " + std::string(sqlite3_errmsg(m_db)));
  sqlite3_reset(m_s);
  // A reset alone keeps the old values; clearing them makes a parameter left unbound next time
  // NULL.
  sqlite3_clear_bindings(m_s);
}

Db::Db(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK)
    throw std::runtime_error("cannot create " + path);
}

void Db::Exec(const std::string& sql) {
  char* msg = nullptr;
  if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
    // The message belongs to SQLite, so it is copied before it is freed.
    std::string m = msg ? msg : "?";
    sqlite3_free(msg);
    throw std::runtime_error("SQL failed: " + m + " in " + sql.substr(0, 200));
  }
}

std::string TempNameFor(const std::string& target) {
  return target + ".building-" + std::to_string(::getpid());
}

void ReplaceFile(const std::string& temp, const std::string& target) {
  std::error_code ec;
  std::filesystem::remove(target + "-wal", ec);
  std::filesystem::remove(target + "-shm", ec);
  // This call overwrites ec, so failures to remove the side files are ignored and only the rename
  // counts.
  std::filesystem::rename(temp, target, ec);
  if (ec) throw std::runtime_error("cannot rename " + temp + " to " + target + ": " + ec.message());
}

}  // namespace nktest::detail
