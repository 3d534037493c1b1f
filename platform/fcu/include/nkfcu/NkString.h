// CNkString: a UTF-16 string over std::u16string. Positions and lengths count UTF-16 code units.
#pragma once
#include <climits>
#include <string>
#include <string_view>

#include "nkfcu/NkTypes.h"

class NKFCU_API CNkString {
 public:
  CNkString() = default;
  CNkString(const NkWChar* s);  // NULL = empty  // NOLINT(google-explicit-constructor)
  CNkString(std::u16string_view s) : m_s(s) {}          // NOLINT(google-explicit-constructor)
  CNkString(std::u16string&& s) : m_s(std::move(s)) {}  // NOLINT(google-explicit-constructor)
  CNkString(const char*) = delete;                      // narrow text must say its encoding
  static CNkString FromAnsi(const char* s);
  static CNkString FromUtf8(std::string_view s);
  std::string ToUtf8() const;
  std::string ToAnsi() const;
  char* AllocANSIString() const;  // malloc'd ANSI copy; nkFreeMem
  const NkWChar* c_str() const { return m_s.c_str(); }
  const std::u16string& str() const { return m_s; }
  std::u16string& str() { return m_s; }
  operator std::u16string_view() const { return m_s; }  // NOLINT(google-explicit-constructor)
  int GetLength() const { return static_cast<int>(m_s.size()); }
  bool IsEmpty() const { return m_s.empty(); }
  NkWChar operator[](int i) const;  // 0 outside the text
  // printf-style and locale independent. %s/%ls take const NkWChar*, %hs/%S an ANSI const char*,
  // %c one UTF-16 unit; NULL texts print "(null)"; %n and unknown conversions stay as written.
  // The const char* forms take the format in UTF-8; the arguments mean the same.
  void Format(const NkWChar* fmt, ...);
  void Format(const char* u8fmt, ...);
  static CNkString Formatted(const NkWChar* fmt, ...);
  static CNkString Formatted(const char* u8fmt, ...);
  int Find(const NkWChar* sub, int start = 0) const;
  int Find(NkWChar ch, int start = 0) const;
  int ReverseFind(NkWChar ch) const;
  CNkString Mid(int first, int count = INT_MAX) const;
  CNkString Left(int n) const;
  CNkString Right(int n) const;
  int Replace(const NkWChar* from, const NkWChar* to);
  int Replace(NkWChar from, NkWChar to);
  CNkString& Trim();
  CNkString& TrimLeft();
  CNkString& TrimRight();
  CNkString& Trim(NkWChar ch);
  CNkString& TrimRight(NkWChar ch);
  CNkString& TrimRight(const NkWChar* set);
  CNkString& MakeLower();
  CNkString& MakeUpper();
  int Compare(const NkWChar* s) const;
  int CompareNoCase(const NkWChar* s) const;
  bool operator<(const CNkString& o) const { return Compare(o.c_str()) < 0; }
  bool operator==(const CNkString& o) const { return m_s == o.m_s; }
  CNkString& operator+=(std::u16string_view s) {
    m_s += s;
    return *this;
  }
  CNkString& operator+=(NkWChar c) {
    m_s += c;
    return *this;
  }
  friend CNkString operator+(CNkString a, std::u16string_view b) {
    a += b;
    return a;
  }

 private:
  std::u16string m_s;
};
