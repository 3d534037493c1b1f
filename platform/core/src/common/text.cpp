// Text helpers of the core (see text.h).
#include "common/text.h"

#include <charconv>

#include "nkfcu/NkStringUtils.h"

namespace nkcore {

// Converts, compares and checks the names and texts the core handles. Case-insensitive comparison
// folds one code unit at a time, so lengths never change and a size mismatch settles it early.
// Names are meant to pass through NormaliseName before SplitRelative, which knows only the forward
// slash as separator.
std::u16string U16(std::string_view utf8) {
  return NkStringUtils::FromUtf8(utf8);
}
std::string U8(std::u16string_view text) {
  return NkStringUtils::ToUtf8(text);
}

std::u16string Fold(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = FoldChar(c);
  return out;
}

std::string Fold(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = FoldChar(c);
  return out;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  return true;
}

bool EndsWithNoCase(std::u16string_view s, std::u16string_view tail) {
  // The size test must come first: with a longer tail the unsigned subtraction would wrap and
  // substr would throw.
  return s.size() >= tail.size() && EqualsNoCase(s.substr(s.size() - tail.size()), tail);
}

bool StartsWithNoCase(std::u16string_view s, std::u16string_view head) {
  return s.size() >= head.size() && EqualsNoCase(s.substr(0, head.size()), head);
}

// Turns backslashes into slashes, folds runs of slashes into one and drops a trailing one, but
// keeps a lone "/". For example "a\b//c/" becomes "a/b/c".
std::u16string NormaliseName(std::u16string_view name) {
  std::u16string out;
  out.reserve(name.size());
  for (char16_t c : name) {
    if (c == u'\\') c = u'/';
    if (c == u'/' && !out.empty() && out.back() == u'/') continue;
    out.push_back(c);
  }
  while (out.size() > 1 && out.back() == u'/') out.pop_back();
  return out;
}

// Checks that a path is relative and has no empty, "." or ".." part; it does not change or return
// the parts. For "a/../b" it fails with firstBad set to "..". An empty path or a leading slash
// fails without touching firstBad, so the caller should initialise it.
bool SplitRelative(std::u16string_view rest, std::u16string_view* firstBad) {
  if (rest.empty() || rest.front() == u'/') return false;
  size_t start = 0;
  while (true) {
    size_t slash = rest.find(u'/', start);
    std::u16string_view part = rest.substr(
        start, slash == std::u16string_view::npos ? std::u16string_view::npos : slash - start);
    // An empty part comes from a double or a trailing slash, so "a/" is refused too.
    if (part.empty() || part == u"." || part == u"..") {
      if (firstBad) *firstBad = part;
      return false;
    }
    if (slash == std::u16string_view::npos) return true;
    start = slash + 1;
  }
}

// Returns true even when the text was cut; false means no usable buffer, and nothing was written.
// With capacity 3, "a" followed by a surrogate pair is first cut to two units, then to "a" alone.
bool CopyText(std::u16string_view text, NkWChar* buf, int capacity) {
  if (buf == nullptr || capacity < 1) return false;
  size_t n = text.size();
  if (n > static_cast<size_t>(capacity - 1)) {
    n = static_cast<size_t>(capacity - 1);
    // Never leave the high half of a pair without its low half.
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  }
  text.copy(buf, n);
  buf[n] = 0;
  return true;
}

std::u16string Decimal(int64_t v) {
  char tmp[24];
  // The longest 64-bit value takes 20 characters with its sign, so 24 are enough and the result
  // needs no error check.
  auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
  return std::u16string(tmp, r.ptr);
}

}  // namespace nkcore
