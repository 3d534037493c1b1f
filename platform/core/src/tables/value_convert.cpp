// Value conversions of rows (see value_convert.h). Texts are parsed without locale.
#include "tables/value_convert.h"

#include <charconv>
#include <cmath>

namespace nkcore {
namespace {

// Conversions switch on the stored type and write out only on success, so a false answer leaves
// the caller's variable as it was. Null, blob and unfetched values fail, which means a value has
// to be fetched before it is converted.
bool Int32OfDouble(double d, int32_t& out) {
  // The open bounds allow for truncation: 2147483647.9 gives 2147483647, while 2147483648.0 is
  // refused because the cast would be undefined.
  if (!(d > -2147483649.0 && d < 2147483648.0)) return false;  // NaN fails too
  out = static_cast<int32_t>(std::trunc(d));
  return true;
}

}  // namespace

bool ToInt32(const Value& v, int32_t& out) {
  switch (v.type) {
    case Value::Int:
      if (v.i < INT32_MIN || v.i > INT32_MAX) return false;
      out = static_cast<int32_t>(v.i);
      return true;
    case Value::Real:
      return Int32OfDouble(v.d, out);
    case Value::Text: {
      const char* b = v.s.data();
      const char* e = b + v.s.size();
      // from_chars accepts no leading plus; a lone "+" becomes empty and fails below.
      if (b != e && *b == '+') ++b;
      int32_t x = 0;
      auto r = std::from_chars(b, e, x);
      // Requiring the parse to reach the end refuses "12.5" and "12 ".
      if (b == e || r.ec != std::errc() || r.ptr != e) return false;
      out = x;
      return true;
    }
    default:
      return false;
  }
}

bool ToDouble(const Value& v, double& out) {
  switch (v.type) {
    case Value::Int:
      // Integers beyond 2^53 may be rounded.
      out = static_cast<double>(v.i);
      return true;
    case Value::Real:
      out = v.d;
      return true;
    case Value::Text: {
      // Only decimal numbers: "inf", "nan" and hex forms are texts, not numbers.
      if (v.s.empty() || v.s.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return false;
      const char* b = v.s.data();
      const char* e = b + v.s.size();
      if (*b == '+') ++b;
      double x = 0;
      auto r = std::from_chars(b, e, x);
      // A number outside double's range, such as 1e999, fails here.
      if (r.ec != std::errc() || r.ptr != e) return false;
      out = x;
      return true;
    }
    default:
      return false;
  }
}

std::string RealText(double d) {
  // The longest shortest-form double takes 24 characters, so to_chars cannot run out of room.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

bool ToText(const Value& v, std::string& utf8) {
  switch (v.type) {
    case Value::Int: {
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, v.i);
      utf8.assign(buf, r.ptr);
      return true;
    }
    case Value::Real:
      utf8 = RealText(v.d);
      return true;
    case Value::Text:
      utf8 = v.s;
      return true;
    default:
      return false;
  }
}

}  // namespace nkcore
