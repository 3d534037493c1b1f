// UTF-8 sequence checks shared by the JSON reader and writer (private to the library).
// A sequence is valid when it is the shortest form of a scalar value (no surrogates, at most
// U+10FFFF); an invalid one is measured as its maximal valid prefix, so that it can be replaced by
// a single U+FFFD.
#pragma once
#include <cstddef>

namespace nkjson {

// Length of the valid sequence at p (1-4), or 0 when it is invalid; then *badLen receives the
// number of bytes (at least 1) that one U+FFFD replaces.
inline size_t Utf8SequenceLength(const unsigned char* p, size_t avail, size_t* badLen) {
  unsigned char c = p[0];
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the first continuation byte
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    *badLen = 1;
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (k >= avail || p[k] < lo || p[k] > hi) {
      *badLen = k;
      return 0;
    }
    lo = 0x80;
    hi = 0xBF;
  }
  return need + 1;
}

// True when the whole text is valid UTF-8.
inline bool IsValidUtf8(const char* text, size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0, bad = 0;
  while (i < size) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    size_t len = Utf8SequenceLength(p + i, size - i, &bad);
    if (!len) return false;
    i += len;
  }
  return true;
}

}  // namespace nkjson
