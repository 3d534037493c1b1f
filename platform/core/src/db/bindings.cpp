// CNkSqlBindings and binding values to statements.
#include "db/bindings.h"

#include "common/access.h"
#include "common/errors.h"
#include "common/text.h"

// Each setter appends one value and answers *this, so calls chain and their order is the parameter
// order: Int(7).Real(0.5) gives 7 to the first bound parameter and 0.5 to the next.
CNkSqlBindings& CNkSqlBindings::Int(int64_t v) {
  Value x;
  x.kind = Value::kInt;
  x.i = v;
  m_values.push_back(std::move(x));
  return *this;
}

CNkSqlBindings& CNkSqlBindings::Real(double v) {
  Value x;
  x.kind = Value::kReal;
  x.d = v;
  m_values.push_back(std::move(x));
  return *this;
}

// A null pointer becomes SQL NULL, while an empty string stays a text value of zero bytes.
CNkSqlBindings& CNkSqlBindings::Text(const NkWChar* text) {
  if (text == nullptr) return Null();
  Value x;
  x.kind = Value::kText;
  x.bytes = nkcore::U8(text);
  m_values.push_back(std::move(x));
  return *this;
}

CNkSqlBindings& CNkSqlBindings::Null() {
  m_values.emplace_back();
  return *this;
}

// The value keeps its default kind, which binds as NULL, when blob is null or BlobBytes cannot
// read it; no error is reported here.
CNkSqlBindings& CNkSqlBindings::Blob(const CNkBlob* blob) {
  Value x;
  if (blob != nullptr && nkcore::BlobBytes(blob, x.bytes)) x.kind = Value::kBlob;
  m_values.push_back(std::move(x));
  return *this;
}

namespace nkcore {

// Answers SQLite's own code and sets no error, so the caller has to check it.
int BindValue(sqlite3_stmt* s, int index, const Value& v) {
  switch (v.type) {
    case Value::Int:
      return sqlite3_bind_int64(s, index, v.i);
    case Value::Real:
      return sqlite3_bind_double(s, index, v.d);
    case Value::Text:
      // SQLITE_TRANSIENT makes SQLite copy the bytes, so v may go before the statement is stepped.
      return sqlite3_bind_text64(s, index, v.s.data(), v.s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    case Value::Blob:
      return sqlite3_bind_blob64(s, index, v.s.data(), v.s.size(), SQLITE_TRANSIENT);
    default:
      return sqlite3_bind_null(s, index);
  }
}

// Stops at the first refusal. With first = 1, two values and a statement of one parameter, index 1
// binds and index 2 is out of range, so the error names parameter 2 and a count of 1.
bool BindAll(ConnState&, sqlite3_stmt* s, const CNkSqlBindings& b, int first, CNkObject* err) {
  int index = first;
  for (const auto& v : b.Values()) {
    int rc = SQLITE_OK;
    switch (v.kind) {
      case CNkSqlBindings::Value::kInt:
        rc = sqlite3_bind_int64(s, index, v.i);
        break;
      case CNkSqlBindings::Value::kReal:
        rc = sqlite3_bind_double(s, index, v.d);
        break;
      case CNkSqlBindings::Value::kText:
        rc = sqlite3_bind_text64(s, index, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        break;
      case CNkSqlBindings::Value::kBlob:
        rc = sqlite3_bind_blob64(s, index, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT);
        break;
      default:
        rc = sqlite3_bind_null(s, index);
        break;
    }
    if (rc != SQLITE_OK) {
      Raise(err, 13, err::kDbFailed,
            {Fill("参数 %d 无法绑定（语句有 %d 个参数）",
                  {Decimal(index), Decimal(sqlite3_bind_parameter_count(s))})});
      return false;
    }
    ++index;
  }
  return true;
}

}  // namespace nkcore
