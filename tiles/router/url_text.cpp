// Query, JSONP callback, imagery path and loggable form of a URL (see UrlText.h).
#include <cstdio>

#include "router/UrlText.h"

namespace nktiles {

// Cuts a URL at its first '?', finds a JSONP callback name in a query, swaps the last two parts of
// an imagery path and makes text printable for a log. The functions keep no state between calls.
// The split answers views into the caller's characters, which must outlive the result; a '?' at
// index 0 does not split.
UrlParts SplitUrlQuery(std::u16string_view url) {
  const size_t mark = url.find(u'?');
  if (mark == std::u16string_view::npos || mark == 0) return {url, {}};
  return {url.substr(0, mark), url.substr(mark + 1)};
}

bool QueryAsksForJsonp(std::u16string_view query) {
  return query.find(u"callback=") != std::u16string_view::npos;
}

namespace {

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}
bool IsIdentifierStart(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u'$';
}
bool IsIdentifierPart(char16_t c) {
  return IsIdentifierStart(c) || (c >= u'0' && c <= u'9') || c == u'.';
}
constexpr size_t kMaxCallbackLength = 128;

}  // namespace

// The first pair that starts with "callback=" decides: if its name is refused, later pairs are not
// tried. On false the callback is left empty.
bool ParseJsonpCallback(std::u16string_view query, std::u16string& callback) {
  callback.clear();
  size_t start = 0;
  // The <= lets an empty last pair through; start then becomes size + 1, which ends the loop.
  while (start <= query.size()) {
    size_t end = query.find(u'&', start);
    if (end == std::u16string_view::npos) end = query.size();
    const std::u16string_view pair = query.substr(start, end - start);
    if (pair.starts_with(u"callback=")) {
      std::u16string_view value = pair.substr(9);
      while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
      while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
      // Keeps what precedes a space or slash: "cb/1/2" gives "cb". A cut at 0 is not taken, so
      // "/x" stays whole and fails the identifier test.
      const size_t cut = value.find_first_of(u" /\\");
      if (cut != std::u16string_view::npos && cut > 0) value = value.substr(0, cut);
      if (value.empty() || value.size() > kMaxCallbackLength || !IsIdentifierStart(value[0]))
        return false;
      for (char16_t c : value)
        if (!IsIdentifierPart(c)) return false;
      callback.assign(value);
      return true;
    }
    start = end + 1;
  }
  return false;
}

// Swaps the last two parts: "a/3/5/6" has last = 5 and previous = 3, and becomes "a/3/6/5.jpg". On
// false the path is unchanged.
bool RewriteImageryTilePath(std::u16string& path) {
  const size_t last = path.find_last_of(u"/\\");
  if (last == std::u16string::npos || last == 0) return false;
  const std::u16string y = path.substr(last + 1);
  const std::u16string_view shortened = std::u16string_view(path).substr(0, last);
  const size_t previous = shortened.find_last_of(u"/\\");
  if (previous == std::u16string_view::npos || previous == 0) return false;
  // Must be a copy, since the view points into path, which is overwritten below.
  const std::u16string x(shortened.substr(previous + 1));
  const char16_t separator = path[previous];
  path.resize(previous + 1);
  path += y;
  path += separator;
  path += x;
  path += u".jpg";
  return true;
}

namespace {
void AppendForLog(std::string& out, char c) {
  // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get escaped.
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte == 0x7F) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    out += escaped;
  } else {
    out += c;
  }
}
}  // namespace

std::string TextForLog(const char* text) {
  if (text == nullptr) return "null";
  std::string out;
  for (const char* p = text; *p != 0; ++p) AppendForLog(out, *p);
  return out;
}

// Keeps parameter names and masks their values: "/a?k=1&t=2" gives "/a?k=***&t=***". Further '='
// signs inside a value are swallowed with it.
std::string UrlForLog(const char* url) {
  if (url == nullptr) return "null";
  std::string out;
  bool inQuery = false, inValue = false;
  for (const char* p = url; *p != 0; ++p) {
    const char c = *p;
    if (!inQuery && c == '?' && p != url) {
      inQuery = true;
    } else if (inQuery && c == '&') {
      inValue = false;
    } else if (inQuery && c == '=' && !inValue) {
      inValue = true;
      out += "=***";
      continue;
    }
    if (inValue) continue;
    AppendForLog(out, c);
  }
  return out;
}

}  // namespace nktiles
