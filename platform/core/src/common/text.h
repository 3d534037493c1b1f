// Small text helpers of the core: UTF-8 <-> UTF-16, ASCII case folding, name normalisation and
// the name comparisons of the registry (case ignored, '\' = '/', trailing separators ignored).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "nkfcu/NkString.h"

namespace nkcore {

std::u16string U16(std::string_view utf8);
std::string U8(std::u16string_view text);
inline std::u16string_view View(const NkWChar* s) {
  return s ? std::u16string_view(s) : std::u16string_view();
}

inline char16_t FoldChar(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}
inline char FoldChar(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}
std::u16string Fold(std::u16string_view s);
std::string Fold(std::string_view s);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool EndsWithNoCase(std::u16string_view s, std::u16string_view tail);
bool StartsWithNoCase(std::u16string_view s, std::u16string_view head);

// '\' -> '/', runs of '/' collapsed, trailing '/' removed (a lone "/" stays).
std::u16string NormaliseName(std::u16string_view name);
// The key names are compared by: NormaliseName, then ASCII-folded.
inline std::u16string NameKey(std::u16string_view name) {
  return Fold(NormaliseName(name));
}

// Splits a relative '/'-path into its components; false when one is empty, "." or "..".
bool SplitRelative(std::u16string_view rest, std::u16string_view* firstBad = nullptr);

// Copies text into buf (capacity units with the NUL), never cutting a surrogate pair.
// False when capacity < 1.
bool CopyText(std::u16string_view text, NkWChar* buf, int capacity);

// UTF-16 of a decimal number (no locale).
std::u16string Decimal(int64_t v);

}  // namespace nkcore
