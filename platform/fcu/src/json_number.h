// Private to NorkaFCU: numbers as the JSON writer writes them. Integral doubles below 2^53 in
// magnitude as integers (-0 as 0); any other finite double as the shortest text that reads back
// to it, byte for byte what std::to_chars(first, last, d) writes; NaN and infinities as null.
#pragma once

namespace nkjson {
// Writes into buf (at least kNkJsonNumberMax bytes; bytes past the end may be overwritten), no
// NUL; returns the end.
char* WriteJsonNumber(double d, char* buf);
}  // namespace nkjson
