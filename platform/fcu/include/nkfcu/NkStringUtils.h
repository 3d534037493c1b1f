// Code-page conversions (UTF-8 and GBK as the "ANSI" page), splitting and matching.
#pragma once
#include <string>
#include <string_view>

#include "nkfcu/NkTypes.h"

namespace NkStringUtils {
// Each answers the size of the result in target units (UTF-16 units or bytes) WITH the NUL.
// dst NULL: measure only. dstUnits too small: 0, dst[0] = 0 when dstUnits > 0. src NULL: 0.
NKFCU_API int Ansi2Unicode(const char* src, NkWChar* dst, int dstUnits);
NKFCU_API int UTF82Unicode(const char* src, NkWChar* dst, int dstUnits);
// srcBytes counts exactly (inner NULs are characters); srcBytes < 0 reads up to the NUL.
NKFCU_API int UTF82Unicode(const char* src, int srcBytes, NkWChar* dst, int dstUnits);
NKFCU_API int Unicode2Ansi(const NkWChar* src, char* dst, int dstBytes);
NKFCU_API int Unicode2UTF8(const NkWChar* src, char* dst, int dstBytes);
// = nkSplitStr: parts at any separator character, empty parts dropped; the array has one more
// slot holding NULL. NULL text, separators or count: NULL (and *count = 0 when count is given).
NKFCU_API NkWChar** SplitStr(const NkWChar* text, const NkWChar* separators, int* count);
NKFCU_API void FreeStrArr(NkWChar** arr, int count);
// '*' any run (also empty), '?' one code point, no escapes; NULL pattern or text: false.
NKFCU_API bool StrIsMatching(const NkWChar* pattern, const NkWChar* text, bool caseSensitive);
NKFCU_API int GetAnsiCodePage();           // 65001 or 936
NKFCU_API void SetAnsiCodePage(int cp);    // tests only, before other threads run
NKFCU_API int AnsiCharLen(const char* p);  // bytes of the character at p (1 at NUL or bad byte)
// Bytes of the longest run of whole characters taken while fewer than `soft` are taken and the
// total stays <= `hard`.
NKFCU_API size_t AnsiCutLength(const char* text, size_t soft, size_t hard);
NKFCU_API double WToF(const NkWChar* s);   // _wtof; "inf", "nan" and hex forms read as 0
NKFCU_API int32_t WToL(const NkWChar* s);  // _wtol, clamped to the 32-bit range
NKFCU_API std::string ToUtf8(std::u16string_view s);
NKFCU_API std::u16string FromUtf8(std::string_view s);
NKFCU_API std::string ToAnsi(std::u16string_view s);
NKFCU_API std::u16string FromAnsi(std::string_view s);
// Equal but for the case of ASCII letters; every other byte compares as it is.
inline bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}
}  // namespace NkStringUtils
