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
#include "nktest/Answers.h"

namespace mdbtest {

class InstallEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { nktest::TestInstall::Init(); }
};
inline ::testing::Environment* const kInstall =
    ::testing::AddGlobalTestEnvironment(new InstallEnvironment);

// A fresh folder inside the install folder for the running test.
inline std::filesystem::path Folder(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = info ? std::string(info->test_suite_name()) + "_" + info->name() : "x";
  for (auto& c : test)
    if (c == '/') c = '_';
  std::filesystem::path p = nktest::TestInstall::Init().Root() / "t" / test / name;
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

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
