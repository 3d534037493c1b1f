// Fields of form bodies and query strings (application/x-www-form-urlencoded), and the checks the
// host makes on the values it takes from them before any reaches the library.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace nkhost {

// One field; false when absent or badly encoded ('+' is a space, %XX an escape).
bool FormField(std::string_view body, std::string_view name, std::string& out);
// A decimal integer of 32 bits, optional '-' and digits only (no spaces, no '+', no leading
// zeros beyond "0"); false for anything else.
bool ParseInt32(std::string_view text, int32_t& out);
// A name of one path component: 1 to 128 bytes, no '/', '\', control character, and not "." or
// "..".
bool IsPlainName(std::string_view name);
// A query condition: 1 to 4096 bytes (far above what the library's guard lets through; keeps
// huge texts away from it), no control character but tabs.
bool IsConditionText(std::string_view text);
// A search text: well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF),
// no control character, at most maxChars code points.
bool IsSearchText(std::string_view text, size_t maxChars);

}  // namespace nkhost
