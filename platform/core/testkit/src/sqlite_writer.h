// The test kit's own small SQLite writer (the builders never go through NorkaCore).
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace nktest::detail {

class Stmt {
 public:
  Stmt(sqlite3* db, const std::string& sql);
  ~Stmt() { sqlite3_finalize(m_s); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt& Int(int i, int64_t v);
  Stmt& Real(int i, double v);
  Stmt& Text(int i, const std::string& v);
  Stmt& Blob(int i, const std::vector<uint8_t>& v);
  Stmt& Null(int i);
  Stmt& OptInt(int i, const std::optional<int64_t>& v) { return v ? Int(i, *v) : Null(i); }
  Stmt& OptText(int i, const std::optional<std::string>& v) { return v ? Text(i, *v) : Null(i); }
  Stmt& OptBlob(int i, const std::optional<std::vector<uint8_t>>& v) {
    return v ? Blob(i, *v) : Null(i);
  }
  void Run();  // steps to the end, then resets for the next use

 private:
  sqlite3* m_db;
  sqlite3_stmt* m_s = nullptr;
};

class Db {
 public:
  explicit Db(const std::string& path);  // creates the file
  ~Db() { sqlite3_close(m_db); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  void Exec(const std::string& sql);
  sqlite3* get() const { return m_db; }

 private:
  sqlite3* m_db = nullptr;
};

// Replaces target with the finished temporary file (and drops target's old WAL files).
void ReplaceFile(const std::string& temp, const std::string& target);
std::string TempNameFor(const std::string& target);

}  // namespace nktest::detail
