// The tool's SQLite wrapper.
#include "sqlite_db.h"

namespace nkmodeldb {

// Turns SQLite result codes into exceptions and column data into owned C++ values. A Statement is
// prepared when constructed, filled through Bind with parameters counted from 1, then moved from
// row to row by Step, with columns counted from 0. It borrows the connection, so it has to be
// finalized before its Database closes; the Database methods keep their statements local for that.
Statement::Statement(sqlite3* db, const std::string& sql) : m_db(db) {
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &m_stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("SQL error: ") + sqlite3_errmsg(db) + " in " + sql);
}

Statement& Statement::Bind(int i, int64_t v) {
  sqlite3_bind_int64(m_stmt, i, v);
  return *this;
}

Statement& Statement::Bind(int i, const std::string& v) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary may be bound.
  sqlite3_bind_text(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::Bind(int i, const std::vector<uint8_t>& blob) {
  sqlite3_bind_blob(m_stmt, i, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
  return *this;
}

bool Statement::Step() {
  int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw std::runtime_error(std::string("SQL error: ") + sqlite3_errmsg(m_db));
}

std::string Statement::Text(int col) const {
  const auto* p = sqlite3_column_text(m_stmt, col);
  // The byte count keeps embedded zero characters. NULL becomes an empty string, so only IsNull
  // tells the two apart.
  return p ? std::string(reinterpret_cast<const char*>(p),
                         static_cast<size_t>(sqlite3_column_bytes(m_stmt, col)))
           : std::string();
}

std::vector<uint8_t> Statement::Blob(int col) const {
  const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(m_stmt, col));
  int n = sqlite3_column_bytes(m_stmt, col);
  return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}

Database::Database(const std::string& path, bool writable) {
  // Neither mode has the create flag, so a missing file is an error and not a new database.
  int flags = writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
  if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
    std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
    // A failed open can still leave a handle, and the destructor does not run when the constructor
    // throws, so it is closed here, after its message was copied.
    sqlite3_close(m_db);
    m_db = nullptr;
    throw std::runtime_error("cannot open " + path + ": " + why);
  }
  sqlite3_busy_timeout(m_db, 5000);
}

void Database::Exec(const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string why = err ? err : "?";
    sqlite3_free(err);
    throw std::runtime_error("SQL error: " + why);
  }
}

bool Database::HasTable(const std::string& name) {
  // SQLite table names ignore case, hence NOCASE.
  Statement s(m_db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
  s.Bind(1, name);
  return s.Step();
}

std::vector<std::string> Database::Columns(const std::string& table) {
  std::vector<std::string> out;
  Statement s(m_db, "SELECT name FROM pragma_table_info(?)");
  s.Bind(1, table);
  while (s.Step()) out.push_back(s.Text(0));
  return out;
}

bool IsPlainIdentifier(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    // Digits pass from the second character on: A1 is accepted, 1A is refused.
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

std::string Quoted(const std::string& identifier) {
  return "\"" + identifier + "\"";
}

}  // namespace nkmodeldb
