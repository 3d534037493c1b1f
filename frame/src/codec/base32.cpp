// Base32 encoder for file names: bits most significant first, five at a time, no padding, with an
// alphabet of lower-case letters and the digits 6 down to 1 (no '0' or '7'..'9').
#include <cstdlib>

#include "nkframe/Codecs.h"

namespace {
constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz654321";
}

char* Base32Encode(const uint8_t* data, uint32_t length) {
  if (data == nullptr && length > 0) return nullptr;
  size_t bytes = static_cast<size_t>(length) * 8 / 5 + 8;
  auto* text = static_cast<char*>(std::calloc(bytes, 1));
  if (text == nullptr) return nullptr;
  char* w = text;
  uint32_t acc = 0;
  int bits = 0;
  for (uint32_t i = 0; i < length; ++i) {
    acc = ((acc << 8) | data[i]) & 0xFFFF;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      *w++ = kAlphabet[(acc >> bits) & 31];
    }
  }
  if (bits > 0) *w++ = kAlphabet[(acc << (5 - bits)) & 31];  // last group padded with zero bits
  return text;
}
