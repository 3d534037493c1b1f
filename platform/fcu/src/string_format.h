// Private to NorkaFCU: the printf-style formatter behind CNkString::Format.
#pragma once
#include <cstdarg>
#include <string>
#include <string_view>

namespace nkfmt {
// Formats as CNkString::Format documents: %s takes a UTF-16 text, %hs an ANSI one, numbers
// never depend on the C locale.
std::u16string VFormat(std::u16string_view fmt, va_list args);
}  // namespace nkfmt
