// Private to NorkaFCU: the raw code-page converters behind NkStringUtils and CNkString.
// Each "Count" function answers the number of target units WITHOUT a NUL; each converting
// function writes at most `room` units to out (no NUL) and answers how many, or kNoRoom when
// they do not fit (out then holds a partial text). Invalid input
// never fails: UTF-8 gives one U+FFFD per maximal invalid subsequence, GBK one U+FFFD per bad
// character, a lone surrogate gives U+FFFD in UTF-8 and "?" in GBK.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nkcp {

constexpr size_t kNoRoom = SIZE_MAX;

size_t Utf8ToUtf16Count(std::string_view s);
size_t Utf8ToUtf16(std::string_view s, char16_t* out, size_t room);
size_t Utf16ToUtf8Count(std::u16string_view s);
size_t Utf16ToUtf8(std::u16string_view s, char* out, size_t room);

size_t GbkToUtf16Count(std::string_view s);
size_t GbkToUtf16(std::string_view s, char16_t* out, size_t room);
size_t Utf16ToGbkCount(std::u16string_view s);
size_t Utf16ToGbk(std::u16string_view s, char* out, size_t room);

// Bytes of the character at p[0..n) (1 for a bad byte); n > 0.
size_t Utf8CharLen(const unsigned char* p, size_t n);

}  // namespace nkcp
