// A rowset: every column of the current row read as UTF-16 text with its null flag, so fields
// can be read by name, in any order and more than once.
#include <strings.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "OdbcObjects.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkStringUtils.h"

namespace razuzor {
namespace {

// Steps through an executed statement and keeps the current row in memory. The constructor
// collects the column names and fetches the first row; each Fetch reads every column into
// m_values, where position i belongs to m_names[i]. GetNumber and GetText look fields up there and
// do not go back to the driver. The rowset owns its statement and one reference to the session
// until Destroy.
constexpr size_t kPieceUnits = 2048;

// Folds A to Z only, so "LAT" equals "lat" while accented letters must match exactly. The zero
// test stops before reading past a shorter b, and the final test refuses a longer one.
bool SameNameIgnoringAsciiCase(const std::u16string& a, const NkWChar* b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (y == 0) return false;
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return b[i] == 0;
}

// Long values arrive in pieces; SQL_SUCCESS_WITH_INFO (01004) says more is to come.
std::optional<std::u16string> ReadColumn(SQLHSTMT stmt, SQLUSMALLINT column) {
  // A value of 5000 units takes three rounds of 2048, 2048 and 904; the buffer's extra unit holds
  // the terminator.
  std::u16string value;
  SQLWCHAR piece[kPieceUnits + 1];
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(stmt, column, SQL_C_WCHAR, piece, sizeof piece, &indicator);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) return std::nullopt;
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    size_t units = 0;
    // On the last piece the indicator is its length in bytes, so 10 bytes of two-byte units give
    // 5. On earlier pieces it may be the whole remaining length or unknown, so the units are
    // counted up to the terminator.
    if (rc == SQL_SUCCESS && indicator >= 0) {
      units = static_cast<size_t>(indicator) / sizeof(SQLWCHAR);
      if (units > kPieceUnits) units = kPieceUnits;
    } else {
      while (units < kPieceUnits && piece[units] != 0) ++units;
    }
    value.append(reinterpret_cast<const char16_t*>(piece), units);
    if (rc == SQL_SUCCESS) break;
  }
  return value;
}

// The whole text must be one number, though fractions and exponents are fine: " +12.50 " gives
// 12.5, while "12,5" fails the character test and "1.2.3" fails because parsing stops at the
// second point. The filter also keeps out "inf" and "nan", which from_chars would accept. On
// failure out is unchanged.
bool ParseWholeNumber(const std::u16string& text, double& out) {
  size_t first = 0, last = text.size();
  while (first < last && (text[first] == u' ' || text[first] == u'\t')) ++first;
  while (last > first && (text[last - 1] == u' ' || text[last - 1] == u'\t')) --last;
  if (first == last) return false;
  std::string ascii;
  for (size_t i = first; i < last; ++i) {
    const char16_t c = text[i];
    if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' ||
          c == u'E'))
      return false;
    ascii += static_cast<char>(c);
  }
  const char* begin = ascii.c_str();
  // from_chars does not accept a leading plus sign.
  if (*begin == '+') ++begin;
  const char* end = ascii.c_str() + ascii.size();
  double v = 0;
  const auto r = std::from_chars(begin, end, v);
  if (r.ec != std::errc() || r.ptr != end) return false;
  out = v;
  return true;
}

}  // namespace

// A maxRows of 0 or less becomes -1, meaning no limit, because 0 in m_rowsLeft means the limit is
// used up.
Rowset::Rowset(Session* session, SQLHSTMT stmt, int maxRows)
    : m_session(session), m_stmt(stmt), m_rowsLeft(maxRows > 0 ? maxRows : -1) {
  m_session->AddRef();
  SQLSMALLINT columns = 0;
  if (!SQL_SUCCEEDED(SQLNumResultCols(m_stmt, &columns))) columns = 0;
  for (SQLSMALLINT i = 1; i <= columns; ++i) {
    SQLCHAR name[512] = {0};
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLDescribeCol(m_stmt, static_cast<SQLUSMALLINT>(i), name, sizeof name, &nameLength, &type,
                   &size, &digits, &nullable);
    // A name is added even if describing the column failed and left it empty, which keeps
    // m_names[i] aligned with column i + 1.
    m_names.push_back(NkStringUtils::FromUtf8(reinterpret_cast<const char*>(name)));
  }
  // A statement without a result set gives a rowset that is already at its end.
  if (columns == 0) {
    m_end = true;
    return;
  }
  Fetch();
}

void Rowset::Destroy(int freeSelf) {
  // The statement goes first: releasing the session may drop the last reference to the connection
  // it runs on.
  if (m_stmt != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
  m_stmt = SQL_NULL_HSTMT;
  if (m_session != nullptr) m_session->Release();
  m_session = nullptr;
  if (freeSelf != 0) delete this;
}

void Rowset::Fetch() {
  m_values.clear();
  // With maxRows 2, the constructor and one MoveNext deliver rows; the next MoveNext finds 0 and
  // ends without asking the driver. A fetch error ends the rowset just like the last row does.
  if (m_rowsLeft == 0 || !SQL_SUCCEEDED(SQLFetch(m_stmt))) {
    m_end = true;
    return;
  }
  if (m_rowsLeft > 0) --m_rowsLeft;
  // Columns are read in ascending order, which many drivers require of SQLGetData.
  for (size_t i = 0; i < m_names.size(); ++i)
    m_values.push_back(ReadColumn(m_stmt, static_cast<SQLUSMALLINT>(i + 1)));
}

void Rowset::MoveNext() {
  if (!m_end) Fetch();
}

// The pointer leads into m_values and is good only until the next Fetch. If two columns share a
// name, the first one wins.
const std::optional<std::u16string>* Rowset::Field(const NkWChar* name) const {
  if (m_end || name == nullptr) return nullptr;
  for (size_t i = 0; i < m_names.size(); ++i)
    if (SameNameIgnoringAsciiCase(m_names[i], name)) return &m_values[i];
  return nullptr;
}

int Rowset::GetNumber(const NkWChar* field, double* out) {
  const auto* value = Field(field);
  if (value == nullptr || !value->has_value() || out == nullptr) return 0;
  return ParseWholeNumber(**value, *out) ? 1 : 0;
}

int Rowset::GetText(const NkWChar* field, NkWChar** out) {
  if (out == nullptr) return 0;
  *out = nullptr;
  const auto* value = Field(field);
  if (value == nullptr || !value->has_value()) return 0;
  try {
    *out = NkAnswerDupW(**value);
  } catch (const std::exception&) {
    return 0;
  }
  return 1;
}

}  // namespace razuzor
