// Byte checks the row readers run over every name they take, eight bytes at a time: the names
// are short, but a tile holds thousands of them.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "direct/TextLoad.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nktiles::direct {

namespace ascii_detail {
constexpr uint64_t kOnes = 0x0101010101010101u, kTops = 0x8080808080808080u;

// The top bit of each byte of w that is outside 0x20..0x7e: a byte at or past 0x80 has it, one
// below 0x20 borrows into it, 0x7f carries into it. Exact for whether any byte is outside;
// which bytes is only right up to the first one.
constexpr uint64_t NotPrintable(uint64_t w) {
  return (w | (w - 0x20 * kOnes) | (w + kOnes)) & kTops;
}

// The top bit of each byte of w that is zero, exact for whether any is.
constexpr uint64_t ZeroByte(uint64_t w) {
  return (w - kOnes) & ~w & kTops;
}

inline uint64_t Word(const char* p) {
  return LoadText<uint64_t>(p);
}

inline bool PrintableByte(char c) {
  return static_cast<uint8_t>(c - 0x20) < 0x5f;
}

constexpr uint64_t NotPlainJson(uint64_t w) {
  return NotPrintable(w) | ZeroByte(w ^ ('\\' * kOnes));
}
}  // namespace ascii_detail

// Whether n bytes are all printable ASCII (0x20..0x7e).
inline bool PrintableAscii(const char* p, size_t n) {
  using namespace ascii_detail;
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    if (NotPrintable(Word(p + i)) != 0) return false;
  for (; i < n; ++i)
    if (!PrintableByte(p[i])) return false;
  return true;
}

// The closing quote of a JSON string whose text starts at p, when every byte before it is
// printable ASCII without an escape; nullptr otherwise and when no quote comes before end (the
// caller then reads the string byte by byte).
inline const char* PlainJsonStringEnd(const char* p, const char* end) {
  using namespace ascii_detail;
  static_assert(std::endian::native == std::endian::little, "a word's first byte is its lowest");
#if defined(__SSE2__)
  // Sixteen bytes a step where the CPU compares them at once; signed, the bytes from 0x80 are
  // below 0x20 too.
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto quotes =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('"'))));
    const __m128i bad = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                                                  _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7f))),
                                     _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
    const auto badBytes = static_cast<unsigned>(_mm_movemask_epi8(bad));
    if (quotes == 0) {
      if (badBytes != 0) return nullptr;
      continue;
    }
    if ((badBytes & ((quotes & (~quotes + 1)) - 1)) != 0) return nullptr;
    return p + std::countr_zero(quotes);
  }
#endif
  for (; end - p >= 8; p += 8) {
    const uint64_t w = Word(p);
    const uint64_t quotes = ZeroByte(w ^ ('"' * kOnes));
    if (quotes == 0) {
      if (NotPlainJson(w) != 0) return nullptr;
      continue;
    }
    // Both masks are exact up to their first byte, so a bad byte before the quote shows below
    // the quote's bit.
    if ((NotPlainJson(w) & ((quotes & (~quotes + 1)) - 1)) != 0) return nullptr;
    return p + std::countr_zero(quotes) / 8;
  }
  for (; p != end; ++p) {
    if (*p == '"') return p;
    if (!PrintableByte(*p) || *p == '\\') return nullptr;
  }
  return nullptr;
}

}  // namespace nktiles::direct
