// A small SQLite wrapper for the tool's own reads and rewrites of a model database.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace nkmodeldb {

class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql);
  ~Statement() { sqlite3_finalize(m_stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& Bind(int i, int64_t v);
  Statement& Bind(int i, const std::string& v);
  Statement& Bind(int i, const std::vector<uint8_t>& blob);
  bool Step();  // true while a row is there
  bool IsNull(int col) const { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }
  int64_t Int(int col) const { return sqlite3_column_int64(m_stmt, col); }
  double Real(int col) const { return sqlite3_column_double(m_stmt, col); }
  std::string Text(int col) const;
  std::vector<uint8_t> Blob(int col) const;
  void Reset() { sqlite3_reset(m_stmt); }

 private:
  sqlite3* m_db;
  sqlite3_stmt* m_stmt = nullptr;
};

class Database {
 public:
  Database(const std::string& path, bool writable);
  ~Database() { sqlite3_close(m_db); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  sqlite3* Handle() const { return m_db; }
  void Exec(const std::string& sql);
  bool HasTable(const std::string& name);
  std::vector<std::string> Columns(const std::string& table);

 private:
  sqlite3* m_db = nullptr;
};

// Table names recorded in the schema are plain identifiers; anything else is refused before it
// reaches an SQL text.
bool IsPlainIdentifier(const std::string& name);
std::string Quoted(const std::string& identifier);  // "name", after IsPlainIdentifier

}  // namespace nkmodeldb
