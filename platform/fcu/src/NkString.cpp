// CNkString: clamped cuts, searches, replacement, trimming, ASCII case folding and the
// conversions to and from the ANSI page and UTF-8.
#include "nkfcu/NkString.h"

#include <cstdarg>
#include <cstring>

#include "nkfcu/NkExports.h"
#include "nkfcu/NkStringUtils.h"
#include "string_format.h"

namespace {

bool IsBlank(NkWChar c) {
  return c == u' ' || (c >= 0x09 && c <= 0x0D);
}
NkWChar AsciiLower(NkWChar c) {
  return c >= u'A' && c <= u'Z' ? static_cast<NkWChar>(c + 32) : c;
}
NkWChar AsciiUpper(NkWChar c) {
  return c >= u'a' && c <= u'z' ? static_cast<NkWChar>(c - 32) : c;
}
// Null becomes an empty view, since building a view from a null pointer is undefined.
std::u16string_view View(const NkWChar* s) {
  return s ? std::u16string_view(s) : std::u16string_view();
}

// Orders by UTF-16 unit, not by code point, so a surrogate pair sorts below U+E000 to U+FFFF. When
// one text is a prefix of the other, the shorter comes first.
template <class Fold>
int CompareUnits(std::u16string_view a, std::u16string_view b, Fold fold) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    NkWChar x = fold(a[i]), y = fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

CNkString::CNkString(const NkWChar* s) : m_s(View(s)) {}

CNkString CNkString::FromAnsi(const char* s) {
  if (!s) return {};
  return CNkString(NkStringUtils::FromAnsi(s));
}

CNkString CNkString::FromUtf8(std::string_view s) {
  return CNkString(NkStringUtils::FromUtf8(s));
}

std::string CNkString::ToUtf8() const {
  return NkStringUtils::ToUtf8(m_s);
}
std::string CNkString::ToAnsi() const {
  return NkStringUtils::ToAnsi(m_s);
}
char* CNkString::AllocANSIString() const {
  return NkAnswerDup(ToAnsi());
}

// Any index outside the text, including one equal to the length, reads as 0.
NkWChar CNkString::operator[](int i) const {
  return i >= 0 && i < GetLength() ? m_s[static_cast<size_t>(i)] : NkWChar{0};
}

void CNkString::Format(const NkWChar* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  // The old text is replaced only after formatting returns, so an argument may point into this
  // string.
  m_s = nkfmt::VFormat(View(fmt), args);
  va_end(args);
}

void CNkString::Format(const char* u8fmt, ...) {
  // A null format counts as empty, and FromUtf8 widens the format before the arguments are read.
  std::u16string fmt = u8fmt ? NkStringUtils::FromUtf8(u8fmt) : std::u16string();
  va_list args;
  va_start(args, u8fmt);
  m_s = nkfmt::VFormat(fmt, args);
  va_end(args);
}

CNkString CNkString::Formatted(const NkWChar* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  CNkString s(nkfmt::VFormat(View(fmt), args));
  va_end(args);
  return s;
}

CNkString CNkString::Formatted(const char* u8fmt, ...) {
  std::u16string fmt = u8fmt ? NkStringUtils::FromUtf8(u8fmt) : std::u16string();
  va_list args;
  va_start(args, u8fmt);
  CNkString s(nkfmt::VFormat(fmt, args));
  va_end(args);
  return s;
}

int CNkString::Find(const NkWChar* sub, int start) const {
  std::u16string_view v = View(sub);
  if (start < 0) start = 0;
  // An empty search text is never found, unlike std::u16string::find, which would answer start
  // itself.
  if (v.empty() || start >= GetLength()) return -1;
  size_t at = m_s.find(v, static_cast<size_t>(start));
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CNkString::Find(NkWChar ch, int start) const {
  if (start < 0) start = 0;
  if (start >= GetLength()) return -1;
  size_t at = m_s.find(ch, static_cast<size_t>(start));
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CNkString::ReverseFind(NkWChar ch) const {
  size_t at = m_s.rfind(ch);
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

CNkString CNkString::Mid(int first, int count) const {
  // A negative first moves to 0 without shortening count: on "abcde", Mid(-2, 3) gives "abc". Past
  // the end, substr clamps count, so Mid(3, 10) gives "de".
  if (first < 0) first = 0;
  if (first >= GetLength() || count <= 0) return {};
  return CNkString(
      std::u16string_view(m_s).substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CNkString CNkString::Left(int n) const {
  return Mid(0, n);
}

CNkString CNkString::Right(int n) const {
  if (n <= 0) return {};
  if (n >= GetLength()) return *this;
  // For "abcde" and n = 2 this is Mid(3, 2), giving "de".
  return Mid(GetLength() - n, n);
}

// Replaces matches from left to right without overlap and answers their number. Inserted text is
// not searched again: "aaa" with "aa" to "b" gives "ba" and 1. A null or empty target deletes the
// matches.
int CNkString::Replace(const NkWChar* from, const NkWChar* to) {
  std::u16string_view f = View(from), t = View(to);
  if (f.empty()) return 0;
  size_t at = m_s.find(f);
  if (at == std::u16string::npos) return 0;
  // The result grows in a separate buffer because done and at index the old text, and from or to
  // may point into it.
  std::u16string out;
  out.reserve(m_s.size());
  size_t done = 0;
  int n = 0;
  for (; at != std::u16string::npos; at = m_s.find(f, done)) {
    out.append(m_s, done, at - done).append(t);
    done = at + f.size();
    ++n;
  }
  out.append(m_s, done, std::u16string::npos);
  m_s = std::move(out);
  return n;
}

int CNkString::Replace(NkWChar from, NkWChar to) {
  // Equal characters answer 0 even when the character occurs, as nothing changes.
  if (from == to) return 0;
  int n = 0;
  for (auto& c : m_s)
    if (c == from) {
      c = to;
      ++n;
    }
  return n;
}

CNkString& CNkString::Trim() {
  // Trimming the right end first leaves fewer units for the erase in TrimLeft to move.
  return TrimRight().TrimLeft();
}

CNkString& CNkString::TrimLeft() {
  size_t i = 0;
  while (i < m_s.size() && IsBlank(m_s[i])) ++i;
  m_s.erase(0, i);
  return *this;
}

CNkString& CNkString::TrimRight() {
  size_t n = m_s.size();
  while (n > 0 && IsBlank(m_s[n - 1])) --n;
  m_s.resize(n);
  return *this;
}

CNkString& CNkString::Trim(NkWChar ch) {
  TrimRight(ch);
  size_t i = 0;
  while (i < m_s.size() && m_s[i] == ch) ++i;
  m_s.erase(0, i);
  return *this;
}

CNkString& CNkString::TrimRight(NkWChar ch) {
  size_t n = m_s.size();
  while (n > 0 && m_s[n - 1] == ch) --n;
  m_s.resize(n);
  return *this;
}

CNkString& CNkString::TrimRight(const NkWChar* set) {
  // A null set means the default blanks, while an empty set removes nothing.
  if (!set) return TrimRight();
  std::u16string_view s(set);
  size_t n = m_s.size();
  while (n > 0 && s.find(m_s[n - 1]) != std::u16string_view::npos) --n;
  m_s.resize(n);
  return *this;
}

CNkString& CNkString::MakeLower() {
  for (auto& c : m_s) c = AsciiLower(c);
  return *this;
}

CNkString& CNkString::MakeUpper() {
  for (auto& c : m_s) c = AsciiUpper(c);
  return *this;
}

int CNkString::Compare(const NkWChar* s) const {
  return CompareUnits(m_s, View(s), [](NkWChar c) { return c; });
}

// Folds only A to Z, so accented letters still differ by case. Because folding goes to lower case,
// "_" (0x5F) sorts before every letter here, but after "A" (0x41) in Compare.
int CNkString::CompareNoCase(const NkWChar* s) const {
  return CompareUnits(m_s, View(s), AsciiLower);
}
