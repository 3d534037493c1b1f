// The JSON reader: RFC 8259, strict (no comments, trailing commas or single quotes), UTF-8 only,
// at most 512 nested arrays and objects. A leading UTF-8 BOM is skipped.
// Integer forms that fit int64 become integers, larger positive ones uint64, all other numbers
// doubles. A repeated key keeps the first key's position and takes the later value.
// Errors read "line L, column C: syntax error" / "...: unexpected end of text" (both from 1,
// columns in bytes) or "nesting deeper than 512".
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <unordered_map>

#include "json_utf8.h"
#include "nkfcu/NkJson.h"

namespace {

using Json = nlohmann::ordered_json;
constexpr int kMaxDepth = 512;
// Objects up to this size find repeated keys by a linear search; larger ones keep a hash index
// so that a huge object cannot make parsing quadratic.
constexpr size_t kLinearKeySearch = 16;

using KeyIndex = std::unordered_multimap<size_t, size_t>;  // key hash -> member position

class Parser {
 public:
  Parser(std::string_view text, std::string& err)
      : m_begin(text.data()), m_p(text.data()), m_end(text.data() + text.size()), m_err(err) {}

  bool Document(Json& out) {
    SkipBlanks();
    if (!ParseValue(out)) return false;
    SkipBlanks();
    if (m_p != m_end) return SyntaxError(m_p);
    return true;
  }

 private:
  bool AtEnd() const { return m_p == m_end; }

  void SkipBlanks() {
    while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) ++m_p;
  }

  bool Fail(const char* at, const char* what) {
    size_t line = 1;
    const char* lineStart = m_begin;
    for (const char* q = m_begin; q < at; ++q) {
      if (*q == '\n') {
        ++line;
        lineStart = q + 1;
      }
    }
    m_err = "line " + std::to_string(line) + ", column " +
            std::to_string(static_cast<size_t>(at - lineStart) + 1) + ": " + what;
    return false;
  }
  bool SyntaxError(const char* at) { return Fail(at, "syntax error"); }
  bool EndOfText() { return Fail(m_end, "unexpected end of text"); }
  // The error at the current position: end of text or a wrong byte.
  bool Unexpected() { return AtEnd() ? EndOfText() : SyntaxError(m_p); }

  bool ParseValue(Json& out) {
    if (AtEnd()) return EndOfText();
    switch (*m_p) {
      case '{':
        return ParseObject(out);
      case '[':
        return ParseArray(out);
      case '"':
        return ParseStringValue(out);
      case 't':
        return ParseLiteral("true", Json(true), out);
      case 'f':
        return ParseLiteral("false", Json(false), out);
      case 'n':
        return ParseLiteral("null", Json(nullptr), out);
      default:
        if (*m_p == '-' || (*m_p >= '0' && *m_p <= '9')) return ParseNumber(out);
        return SyntaxError(m_p);
    }
  }

  // Kept out of ParseValue so that the recursion's frames stay small.
  [[gnu::noinline]] bool ParseStringValue(Json& out) {
    std::string s;
    if (!ParseString(s)) return false;
    out = std::move(s);
    return true;
  }

  bool ParseLiteral(std::string_view word, Json value, Json& out) {
    for (char c : word) {
      if (AtEnd()) return EndOfText();
      if (*m_p != c) return SyntaxError(m_p);
      ++m_p;
    }
    out = std::move(value);
    return true;
  }

  bool Enter() {
    if (++m_depth > kMaxDepth) {
      m_err = "nesting deeper than 512";
      return false;
    }
    ++m_p;
    return true;
  }

  bool ParseArray(Json& out) {
    if (!Enter()) return false;
    out = Json::array();
    auto& items = out.get_ref<Json::array_t&>();
    SkipBlanks();
    if (!AtEnd() && *m_p == ']') {
      ++m_p;
      --m_depth;
      return true;
    }
    for (;;) {
      SkipBlanks();
      items.emplace_back();
      if (!ParseValue(items.back())) return false;
      SkipBlanks();
      if (AtEnd()) return EndOfText();
      if (*m_p == ',') {
        ++m_p;
        continue;
      }
      if (*m_p != ']') return SyntaxError(m_p);
      ++m_p;
      --m_depth;
      return true;
    }
  }

  bool ParseObject(Json& out) {
    if (!Enter()) return false;
    out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    std::unique_ptr<KeyIndex> index;  // made once the object grows large
    SkipBlanks();
    if (!AtEnd() && *m_p == '}') {
      ++m_p;
      --m_depth;
      return true;
    }
    for (;;) {
      SkipBlanks();
      if (AtEnd() || *m_p != '"') return Unexpected();
      // m_key is scratch space: it is used up before the member's value is parsed.
      m_key.clear();
      if (!ParseString(m_key)) return false;
      SkipBlanks();
      if (AtEnd() || *m_p != ':') return Unexpected();
      ++m_p;
      SkipBlanks();

      Json* slot = FindMember(members, index.get(), m_key);
      if (slot) {
        if (!ParseRepeated(*slot)) return false;
      } else {
        AddMember(members, index);
        if (!ParseValue(members.back().second)) return false;
      }

      SkipBlanks();
      if (AtEnd()) return EndOfText();
      if (*m_p == ',') {
        ++m_p;
        continue;
      }
      if (*m_p != '}') return SyntaxError(m_p);
      ++m_p;
      --m_depth;
      return true;
    }
  }

  // The later value of a repeated key replaces the earlier one where it stands.
  [[gnu::noinline]] bool ParseRepeated(Json& slot) {
    Json later;
    if (!ParseValue(later)) return false;
    slot = std::move(later);
    return true;
  }

  [[gnu::noinline]] void AddMember(Json::object_t& members, std::unique_ptr<KeyIndex>& index) {
    members.emplace_back(m_key, nullptr);
    if (members.size() <= kLinearKeySearch) return;
    if (!index) {
      index = std::make_unique<KeyIndex>();
      size_t i = 0;
      for (const auto& m : members) index->emplace(std::hash<std::string_view>{}(m.first), i++);
    } else {
      index->emplace(std::hash<std::string_view>{}(m_key), members.size() - 1);
    }
  }

  static Json* FindMember(Json::object_t& members, const KeyIndex* index, const std::string& key) {
    if (!index) {
      for (auto& m : members)
        if (m.first == key) return &m.second;
      return nullptr;
    }
    auto range = index->equal_range(std::hash<std::string_view>{}(key));
    for (auto it = range.first; it != range.second; ++it) {
      auto m = members.begin() + static_cast<std::ptrdiff_t>(it->second);
      if (m->first == key) return &m->second;
    }
    return nullptr;
  }

  static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Reads the four hex digits after "\u"; m_p is on the first digit.
  bool ReadHex4(unsigned& unit) {
    unit = 0;
    for (int k = 0; k < 4; ++k) {
      if (AtEnd()) return EndOfText();
      int h = HexValue(*m_p);
      if (h < 0) return SyntaxError(m_p);
      unit = unit * 16 + static_cast<unsigned>(h);
      ++m_p;
    }
    return true;
  }

  static void AppendCodePoint(unsigned cp, std::string& out) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // "\u" escapes; a surrogate without its partner stands for U+FFFD.
  bool ParseUnicodeEscape(std::string& out) {
    unsigned unit;
    if (!ReadHex4(unit)) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF && m_end - m_p >= 2 && m_p[0] == '\\' && m_p[1] == 'u') {
      const char* save = m_p;
      m_p += 2;
      unsigned low;
      if (!ReadHex4(low)) return false;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendCodePoint(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out);
        return true;
      }
      m_p = save;  // not a pair: the next escape stands on its own
    }
    AppendCodePoint(unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit, out);
    return true;
  }

  // m_p is on the opening quote.
  bool ParseString(std::string& out) {
    ++m_p;
    for (;;) {
      const char* run = m_p;
      while (m_p != m_end) {
        auto c = static_cast<unsigned char>(*m_p);
        if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
        ++m_p;
      }
      out.append(run, m_p);
      if (AtEnd()) return EndOfText();
      auto c = static_cast<unsigned char>(*m_p);
      if (c == '"') {
        ++m_p;
        return true;
      }
      if (c < 0x20) return SyntaxError(m_p);
      if (c >= 0x80) {
        size_t bad = 0;
        size_t len = nkjson::Utf8SequenceLength(reinterpret_cast<const unsigned char*>(m_p),
                                                static_cast<size_t>(m_end - m_p), &bad);
        if (!len) {
          // A sequence cut by the end of the text is an early end, not a wrong byte.
          if (m_p + bad == m_end) return EndOfText();
          return SyntaxError(m_p);
        }
        out.append(m_p, len);
        m_p += len;
        continue;
      }
      // Backslash.
      ++m_p;
      if (AtEnd()) return EndOfText();
      char e = *m_p++;
      switch (e) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u':
          if (!ParseUnicodeEscape(out)) return false;
          break;
        default:
          return SyntaxError(m_p - 1);
      }
    }
  }

  bool Digits() {
    if (AtEnd()) return EndOfText();
    if (*m_p < '0' || *m_p > '9') return SyntaxError(m_p);
    while (m_p != m_end && *m_p >= '0' && *m_p <= '9') ++m_p;
    return true;
  }

  bool ParseNumber(Json& out) {
    const char* start = m_p;
    bool negative = *m_p == '-';
    if (negative) ++m_p;
    if (AtEnd()) return EndOfText();
    if (*m_p == '0') {
      ++m_p;
    } else if (!Digits()) {
      return false;
    }
    const char* intEnd = m_p;
    bool integral = true;
    if (!AtEnd() && *m_p == '.') {
      ++m_p;
      integral = false;
      if (!Digits()) return false;
    }
    if (!AtEnd() && (*m_p == 'e' || *m_p == 'E')) {
      ++m_p;
      integral = false;
      if (!AtEnd() && (*m_p == '+' || *m_p == '-')) ++m_p;
      if (!Digits()) return false;
    }
    if (integral) {
      int64_t i = 0;
      if (std::from_chars(start, m_p, i).ec == std::errc()) {
        out = i;
        return true;
      }
      uint64_t u = 0;
      if (!negative && std::from_chars(start, m_p, u).ec == std::errc()) {
        out = u;
        return true;
      }
    }
    double d = 0;
    auto r = std::from_chars(start, m_p, d);
    if (r.ec == std::errc::result_out_of_range) d = OutOfRange(start, intEnd, negative);
    out = d;
    return true;
  }

  // from_chars leaves the value alone when it does not fit a double: decide between overflow
  // (infinity) and underflow (zero) from the decimal exponent of the first significant digit.
  double OutOfRange(const char* start, const char* intEnd, bool negative) const {
    const char* digits = start + (negative ? 1 : 0);
    long long e10 = 0;
    if (*digits != '0') {
      e10 = intEnd - digits;
    } else if (intEnd != m_p && *intEnd == '.') {
      const char* q = intEnd + 1;
      while (q != m_p && *q == '0') ++q;
      e10 = -(q - (intEnd + 1));
    }
    const char* e = intEnd;
    while (e != m_p && *e != 'e' && *e != 'E') ++e;
    if (e != m_p) {
      ++e;
      bool expNegative = *e == '-';
      if (*e == '+' || *e == '-') ++e;
      long long x = 0;
      for (; e != m_p && x < 100000000; ++e) x = x * 10 + (*e - '0');
      e10 += expNegative ? -x : x;
    }
    double magnitude = e10 > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
  }

  const char* m_begin;
  const char* m_p;
  const char* m_end;
  std::string& m_err;
  std::string m_key;
  int m_depth = 0;
};

}  // namespace

bool NkParseJson(std::string_view text, nlohmann::ordered_json& out, std::string& err) {
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.remove_prefix(3);
  err.clear();
  Json result;
  Parser parser(text, err);
  if (!parser.Document(result)) return false;
  out = std::move(result);
  return true;
}
