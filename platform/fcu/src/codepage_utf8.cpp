// UTF-8 <-> UTF-16 conversion. Decoding replaces each maximal invalid subsequence (the
// longest prefix of a well-formed sequence, else one byte) with one U+FFFD, the practice of
// Unicode chapter 3 and of every browser; encoding turns a lone surrogate into U+FFFD.
// Both directions run 8 ASCII bytes or units at a time, since most texts are ASCII.
#include <cstdint>
#include <cstring>

#include "codepage.h"

namespace nkcp {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

struct Decoded {
  size_t len;  // bytes consumed
  char32_t cp;
  bool valid;
};

// One character at p[0..n), n > 0, p[0] >= 0x80.
Decoded DecodeOne(const unsigned char* p, size_t n) {
  unsigned char b = p[0];
  size_t need;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    cp = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    cp = b & 0x0Fu;
    if (b == 0xE0)
      lo = 0xA0;  // overlong
    else if (b == 0xED)
      hi = 0x9F;  // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    cp = b & 0x07u;
    if (b == 0xF0)
      lo = 0x90;  // overlong
    else if (b == 0xF4)
      hi = 0x8F;  // above U+10FFFF
  } else {
    return {1, kReplacement, false};
  }
  for (size_t i = 1; i <= need; ++i) {
    if (i >= n || p[i] < lo || p[i] > hi) return {i, kReplacement, false};
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (p[i] & 0x3Fu);
  }
  return {need + 1, cp, true};
}

bool AllAscii8(const unsigned char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return (w & 0x8080808080808080ull) == 0;
}

bool AllAscii4(const char16_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return (w & 0xFF80FF80FF80FF80ull) == 0;
}

// kWrite: writes at most `room` units to out and answers kNoRoom when they do not suffice;
// else only counts. One routine for both, so the measuring and the converting call agree.
template <bool kWrite>
size_t Decode(std::string_view s, char16_t* out, size_t room) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0, units = 0;
  while (i < n) {
    while (i + 8 <= n && AllAscii8(p + i)) {
      if constexpr (kWrite) {
        if (room - units < 8) return kNoRoom;
        for (size_t k = 0; k < 8; ++k) out[units + k] = p[i + k];
      }
      units += 8;
      i += 8;
    }
    if (i >= n) break;
    unsigned b = p[i];
    char32_t cp;
    if (b < 0x80) {
      cp = b;
      ++i;
    } else if (b >= 0xE1 && b <= 0xEF && b != 0xED && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 &&
               (p[i + 2] & 0xC0) == 0x80) {
      // The common three-byte form (all of CJK) without the checks of DecodeOne.
      cp = ((b & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
      i += 3;
    } else if (b >= 0xC2 && b <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
      cp = ((b & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu);
      i += 2;
    } else {
      Decoded d = DecodeOne(p + i, n - i);
      i += d.len;
      cp = d.cp;
    }
    if (cp >= 0x10000) {
      if constexpr (kWrite) {
        if (room - units < 2) return kNoRoom;
        char32_t v = cp - 0x10000;
        out[units] = static_cast<char16_t>(0xD800 + (v >> 10));
        out[units + 1] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
      }
      units += 2;
    } else {
      if constexpr (kWrite) {
        if (room == units) return kNoRoom;
        out[units] = static_cast<char16_t>(cp);
      }
      ++units;
    }
  }
  return units;
}

template <bool kWrite>
size_t Encode(std::u16string_view s, char* out, size_t room) {
  const char16_t* p = s.data();
  const size_t n = s.size();
  size_t i = 0, bytes = 0;
  while (i < n) {
    while (i + 4 <= n && AllAscii4(p + i)) {
      if constexpr (kWrite) {
        if (room - bytes < 4) return kNoRoom;
        for (size_t k = 0; k < 4; ++k) out[bytes + k] = static_cast<char>(p[i + k]);
      }
      bytes += 4;
      i += 4;
    }
    if (i >= n) break;
    char32_t c = p[i++];
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c <= 0xDBFF && i < n && p[i] >= 0xDC00 && p[i] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (p[i++] - 0xDC00u);
      } else {
        c = kReplacement;  // lone surrogate
      }
    }
    unsigned char seq[4];
    size_t len;
    if (c < 0x80) {
      seq[0] = static_cast<unsigned char>(c);
      len = 1;
    } else if (c < 0x800) {
      seq[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
      seq[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      len = 2;
    } else if (c < 0x10000) {
      seq[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
      seq[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      seq[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      len = 3;
    } else {
      seq[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
      seq[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
      seq[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      seq[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      len = 4;
    }
    if constexpr (kWrite) {
      if (room - bytes < len) return kNoRoom;
      for (size_t k = 0; k < len; ++k) out[bytes + k] = static_cast<char>(seq[k]);
    }
    bytes += len;
  }
  return bytes;
}

}  // namespace

size_t Utf8ToUtf16Count(std::string_view s) {
  return Decode<false>(s, nullptr, 0);
}
size_t Utf8ToUtf16(std::string_view s, char16_t* out, size_t room) {
  return Decode<true>(s, out, room);
}
size_t Utf16ToUtf8Count(std::u16string_view s) {
  return Encode<false>(s, nullptr, 0);
}
size_t Utf16ToUtf8(std::u16string_view s, char* out, size_t room) {
  return Encode<true>(s, out, room);
}

size_t Utf8CharLen(const unsigned char* p, size_t n) {
  if (p[0] < 0x80) return 1;
  Decoded d = DecodeOne(p, n);
  return d.valid ? d.len : 1;
}

}  // namespace nkcp
