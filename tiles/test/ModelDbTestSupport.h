// What the tests of the model-database answers share: the install folder made before the first
// core call, a fresh folder per test, answers taken as the host takes them, and plain SQLite
// reads of a database to check what a call left behind.
#pragma once
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>

#include "nkcore/testkit/Fixtures.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkcore/testkit/TestSupport.h"
#include "nkfcu/testkit/Answers.h"

namespace mdbtest {

using nktest::Folder;

// The first column of the first row of a query, read with plain SQLite; nothing when no row.
inline std::optional<std::string> SqlValue(const std::filesystem::path& db,
                                           const std::string& sql) {
  sqlite3* c = nullptr;
  std::optional<std::string> out;
  if (sqlite3_open_v2(db.c_str(), &c, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(c, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(st, 0);
      out = text ? std::string(reinterpret_cast<const char*>(text)) : std::string("NULL");
    } else if (st == nullptr) {
      ADD_FAILURE() << sqlite3_errmsg(c) << " in " << sql;
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(c);
  return out;
}
inline int64_t SqlCount(const std::filesystem::path& db, const std::string& sql) {
  return std::stoll(SqlValue(db, sql).value_or("-1"));
}

}  // namespace mdbtest
