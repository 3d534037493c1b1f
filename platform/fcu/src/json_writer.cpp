// The JSON writer: compact text, members in insertion order, UTF-8 as it is.
// Numbers: integers as decimal integers; an integral double below 2^53 in magnitude as an integer;
// any other double as the shortest text that reads back to it; NaN and infinities as null.
// Strings escape only what JSON requires (control characters as \u00xx, lower-case hex);
// bytes that are not valid UTF-8 become U+FFFD so the text always reads back.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "json_number.h"
#include "json_text.h"
#include "json_utf8.h"
#include "nkfcu/NkJson.h"

namespace {

using Json = nlohmann::ordered_json;

template <class Out>
void WriteString(std::string_view s, Out& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  out.push_back('"');
  size_t run = 0;  // start of the bytes not yet copied
  size_t i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      size_t bad = 0;
      size_t len = nkjson::Utf8SequenceLength(p + i, n - i, &bad);
      if (len) {
        i += len;
        continue;
      }
      out.append(s.data() + run, i - run);
      out.append("\xEF\xBF\xBD");
      i += bad;
      run = i;
      continue;
    }
    out.append(s.data() + run, i - run);
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default: {
        char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.append(esc, 6);
      }
    }
    ++i;
    run = i;
  }
  out.append(s.data() + run, n - run);
  out.push_back('"');
}

template <class T, class Out>
void WriteInteger(T v, Out& out) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

template <class Out>
void WriteDouble(double d, Out& out) {
  char buf[kNkJsonNumberMax];
  out.append(buf, nkjson::WriteJsonNumber(d, buf));
}

template <class Out>
void WriteValue(const Json& v, Out& out) {
  switch (v.type()) {
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& member : v.get_ref<const Json::object_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        WriteString(member.first, out);
        out.push_back(':');
        WriteValue(member.second, out);
      }
      out.push_back('}');
      break;
    }
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& item : v.get_ref<const Json::array_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        WriteValue(item, out);
      }
      out.push_back(']');
      break;
    }
    case Json::value_t::string:
      WriteString(v.get_ref<const std::string&>(), out);
      break;
    case Json::value_t::boolean:
      out.append(v.get<bool>() ? "true" : "false");
      break;
    case Json::value_t::number_integer:
      WriteInteger(v.get<int64_t>(), out);
      break;
    case Json::value_t::number_unsigned:
      WriteInteger(v.get<uint64_t>(), out);
      break;
    case Json::value_t::number_float:
      WriteDouble(v.get<double>(), out);
      break;
    case Json::value_t::null:
    case Json::value_t::binary:  // never made by this layer; not representable as JSON text
    case Json::value_t::discarded:
    default:
      out.append("null");
      break;
  }
}

// The answer buffer: malloc'd and grown in place, so the text is written once and handed over
// as it is (nkFreeMem frees it).
class AnswerBuffer {
 public:
  AnswerBuffer() = default;
  AnswerBuffer(const AnswerBuffer&) = delete;
  AnswerBuffer& operator=(const AnswerBuffer&) = delete;
  ~AnswerBuffer() { std::free(m_data); }
  void push_back(char c) {
    Reserve(1);
    m_data[m_size++] = c;
  }
  void append(const char* p, size_t n) {
    if (n == 0) return;
    Reserve(n);
    std::memcpy(m_data + m_size, p, n);
    m_size += n;
  }
  void append(const char* p, const char* end) { append(p, static_cast<size_t>(end - p)); }
  void append(const char* s) { append(s, std::strlen(s)); }
  char* Release() {
    push_back('\0');
    char* p = m_data;
    m_data = nullptr;
    return p;
  }

 private:
  void Reserve(size_t more) {
    if (m_size + more <= m_capacity) return;
    size_t cap = m_capacity ? m_capacity * 2 : 256;
    while (cap < m_size + more) cap *= 2;
    auto* p = static_cast<char*>(std::realloc(m_data, cap));
    if (!p) throw std::bad_alloc();
    m_data = p;
    m_capacity = cap;
  }
  char* m_data = nullptr;
  size_t m_size = 0;
  size_t m_capacity = 0;
};

}  // namespace

void NkWriteJson(const nlohmann::ordered_json& v, std::string& out) {
  WriteValue(v, out);
}

char* NkWriteJsonNumber(double d, char* buf) {
  return nkjson::WriteJsonNumber(d, buf);
}

void NkWriteJsonString(std::string_view u8, std::string& out) {
  WriteString(u8, out);
}

char* nkjson::WriteJsonAnswer(const nlohmann::ordered_json& v) {
  AnswerBuffer out;
  WriteValue(v, out);
  return out.Release();
}
