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
NKFCU_API int UTF82Unicode(const char* src, int srcBytes, NkWChar* dst, int dstUnits);
NKFCU_API int Unicode2Ansi(const NkWChar* src, char* dst, int dstBytes);
NKFCU_API int Unicode2UTF8(const NkWChar* src, char* dst, int dstBytes);
NKFCU_API NkWChar** SplitStr(const NkWChar* text, const NkWChar* separators, int* count);
NKFCU_API void FreeStrArr(NkWChar** arr, int count);
NKFCU_API bool StrIsMatching(const NkWChar* pattern, const NkWChar* text, bool caseSensitive);
NKFCU_API int GetAnsiCodePage();        // 65001 or 936
NKFCU_API void SetAnsiCodePage(int cp);  // tests only, before other threads run
NKFCU_API int AnsiCharLen(const char* p);  // bytes of the character at p (1 at NUL or bad byte)
NKFCU_API size_t AnsiCutLength(const char* text, size_t soft, size_t hard);
NKFCU_API double WToF(const NkWChar* s);   // _wtof
NKFCU_API int32_t WToL(const NkWChar* s);  // _wtol
NKFCU_API std::string ToUtf8(std::u16string_view s);
NKFCU_API std::u16string FromUtf8(std::string_view s);
NKFCU_API std::string ToAnsi(std::u16string_view s);
NKFCU_API std::u16string FromAnsi(std::string_view s);
}  // namespace NkStringUtils
