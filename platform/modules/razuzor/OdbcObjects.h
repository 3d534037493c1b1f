// The module's objects over unixODBC: a data source owns the environment and the connection, a
// session runs statements on it, a rowset steps through one statement's rows.
//
// Statements and connection strings go through the narrow ODBC calls as UTF-8: Debian's SQLite
// driver is an ANSI driver, and unixODBC's mapping of wide calls onto it loses non-ASCII text.
// Column values are read as UTF-16 (SQL_C_WCHAR), which that driver converts correctly.
#pragma once
#include <sql.h>
#include <sqlext.h>

#include <optional>
#include <string>
#include <vector>

#include "RaZuzORApi.h"

namespace razuzor {

// "[SQLSTATE] message" of the handle's first diagnostic record, in UTF-8; "" when none.
std::string FirstDiagnostic(SQLSMALLINT type, SQLHANDLE handle);

class DataSource final : public IRzDataSource {
 public:
  DataSource(SQLHENV env, SQLHDBC dbc) : m_env(env), m_dbc(dbc) {}
  void Destroy(int freeSelf) override;
  SQLHDBC Connection() const { return m_dbc; }

 private:
  ~DataSource() = default;
  SQLHENV m_env;
  SQLHDBC m_dbc;
};

class Rowset;

class Session final : public IRzSession {
 public:
  explicit Session(DataSource* source);
  void Destroy(int freeSelf) override;
  IRzRowset* ExecuteQuery(const NkWChar* sql, int maxRows) override;
  const char* GetLastErrorA() override { return m_lastError.c_str(); }
  int CanBindParameters() override;
  IRzRowset* ExecuteBoundQuery(const NkWChar* sql, const NkWChar* const* texts, int textCount,
                               int maxRows) override;

 private:
  ~Session() = default;
  IRzRowset* Run(const NkWChar* sql, const NkWChar* const* texts, int textCount, int maxRows);
  IRzRowset* Failed(SQLSMALLINT type, SQLHANDLE handle, const char* fallback);
  DataSource* m_source;     // one reference
  std::string m_lastError;  // ANSI
};

class Rowset final : public IRzRowset {
 public:
  // Takes the executed statement and one reference to the session; stands on the first row.
  Rowset(Session* session, SQLHSTMT stmt, int maxRows);
  void Destroy(int freeSelf) override;
  void MoveNext() override;
  int IsEnd() override { return m_end ? 1 : 0; }
  int GetNumber(const NkWChar* field, double* out) override;
  int GetText(const NkWChar* field, NkWChar** out) override;

 private:
  ~Rowset() = default;
  void Fetch();
  const std::optional<std::u16string>* Field(const NkWChar* name) const;
  Session* m_session;
  SQLHSTMT m_stmt;
  int m_rowsLeft;
  bool m_end = false;
  std::vector<std::u16string> m_names;
  std::vector<std::optional<std::u16string>> m_values;  // the current row; nullopt: NULL
};

}  // namespace razuzor
