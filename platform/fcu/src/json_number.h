// Private to NorkaFCU: the shortest text of a double that reads back to it, byte for byte what
// std::to_chars(first, last, d) writes, for the doubles the JSON writer sends through it.
#pragma once

namespace nkjson {
// For finite d with |d| < 2^53 that is not integral; writes at most 24 bytes, no NUL; returns
// the end. Other doubles: nullptr, nothing written.
char* WriteShortestFraction(double d, char* buf);
}  // namespace nkjson
