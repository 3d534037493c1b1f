// A session: one statement per call, run directly or prepared with bound texts.
#include <exception>
#include <string>
#include <vector>

#include "OdbcObjects.h"
#include "nkfcu/NkStringUtils.h"

namespace razuzor {
namespace {

// Runs SQL statements on the data source's connection and hands each successful one over as a
// Rowset. ExecuteQuery and ExecuteBoundQuery both end in Run, which executes directly when there
// are no texts and otherwise prepares, binds and executes. Run clears m_lastError at its start,
// and failures leave their reason there. The session holds a reference to its data source, so the
// connection outlives it.
constexpr SQLULEN kQueryTimeoutSeconds = 30;

}  // namespace

Session::Session(DataSource* source) : m_source(source) {
  m_source->AddRef();
}

void Session::Destroy(int freeSelf) {
  if (m_source != nullptr) m_source->Release();
  m_source = nullptr;
  if (freeSelf != 0) delete this;
}

// Takes over a statement handle: its diagnostic is read first, then it is freed. A connection
// handle is only read, as it belongs to the data source. The null result lets callers fail in one
// return statement.
IRzRowset* Session::Failed(SQLSMALLINT type, SQLHANDLE handle, const char* fallback) {
  std::string why = handle != SQL_NULL_HANDLE ? FirstDiagnostic(type, handle) : "";
  if (why.empty()) why = fallback;
  m_lastError = NkStringUtils::ToAnsi(NkStringUtils::FromUtf8(why));
  if (type == SQL_HANDLE_STMT && handle != SQL_NULL_HANDLE) SQLFreeHandle(SQL_HANDLE_STMT, handle);
  return nullptr;
}

int Session::CanBindParameters() {
  SQLUSMALLINT supported = SQL_FALSE;
  if (!SQL_SUCCEEDED(SQLGetFunctions(m_source->Connection(), SQL_API_SQLBINDPARAMETER, &supported)))
    return 0;
  return supported == SQL_TRUE ? 1 : 0;
}

IRzRowset* Session::ExecuteQuery(const NkWChar* sql, int maxRows) {
  return Run(sql, nullptr, 0, maxRows);
}

IRzRowset* Session::ExecuteBoundQuery(const NkWChar* sql, const NkWChar* const* texts,
                                      int textCount, int maxRows) {
  // Zero texts with a null array pass this check and run like ExecuteQuery.
  if (textCount < 0 || (textCount > 0 && texts == nullptr)) {
    m_lastError = "[HY009] no texts to bind";
    return nullptr;
  }
  return Run(sql, texts, textCount, maxRows);
}

IRzRowset* Session::Run(const NkWChar* sql, const NkWChar* const* texts, int textCount,
                        int maxRows) {
  try {
    m_lastError.clear();
    if (sql == nullptr) {
      m_lastError = "[HY009] no statement";
      return nullptr;
    }
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_source->Connection(), &stmt)))
      return Failed(SQL_HANDLE_DBC, m_source->Connection(), "[HY001] no statement handle");
    SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(kQueryTimeoutSeconds),
                   0);
    // This lets the driver stop early; Rowset counts rows as well, so the limit holds even if the
    // driver ignores the attribute.
    if (maxRows > 0)
      SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS,
                     reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(maxRows)), 0);
    std::string text = NkStringUtils::ToUtf8(sql);
    SQLRETURN rc;
    // The bound values must stay where they are until the statement has run.
    std::vector<std::string> values;
    std::vector<SQLLEN> lengths;
    if (texts == nullptr) {
      rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
    } else {
      rc = SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
      if (!SQL_SUCCEEDED(rc)) return Failed(SQL_HANDLE_STMT, stmt, "[HY000] prepare failed");
      // Binding stores addresses that SQLExecute reads later. Without the reserve, a growing
      // vector would move its strings, and short ones keep their characters inside the string
      // object. The lengths are sized up front for the same reason.
      values.reserve(static_cast<size_t>(textCount));
      lengths.resize(static_cast<size_t>(textCount));
      for (int i = 0; i < textCount; ++i) {
        const auto n = static_cast<size_t>(i);
        values.push_back(NkStringUtils::ToUtf8(texts[i] != nullptr ? texts[i] : u""));
        // A null text is bound as SQL NULL, not as an empty string. Lengths count UTF-8 bytes:
        // "Köln" gives 5.
        lengths[n] = texts[i] != nullptr ? static_cast<SQLLEN>(values[n].size()) : SQL_NULL_DATA;
        // Empty and null texts are declared with size 1, since a driver may refuse a VARCHAR of
        // size 0.
        const SQLULEN size = values[n].size() > 0 ? values[n].size() : 1;
        rc = SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                              SQL_VARCHAR, size, 0, values[n].data(),
                              static_cast<SQLLEN>(values[n].size()), &lengths[n]);
        if (!SQL_SUCCEEDED(rc)) return Failed(SQL_HANDLE_STMT, stmt, "[HY000] bind failed");
      }
      rc = SQLExecute(stmt);
    }
    // ODBC 3 answers SQL_NO_DATA when an update or delete touched no rows, which is not a failure.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
      return Failed(SQL_HANDLE_STMT, stmt, "[HY000] statement failed");
    // From here the rowset owns the statement and frees it in its Destroy.
    return new Rowset(this, stmt, maxRows);
  } catch (const std::exception&) {
    m_lastError = "[HY001] out of memory";
    return nullptr;
  }
}

}  // namespace razuzor
