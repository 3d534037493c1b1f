// Base64 encoder and decoder over UTF-16 text, RFC 4648 alphabet with '=' padding.
#include <cstdlib>

#include "nkframe/Codecs.h"

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DigitOf(NkWChar c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+') return 62;
  if (c == u'/') return 63;
  return -1;
}
}  // namespace

NkWChar* Base64Encode(const uint8_t* data, uint32_t length) {
  if (data == nullptr && length > 0) return nullptr;
  // 64-bit arithmetic: length × 8 overflows 32 bits from 512 MiB on.
  size_t units = static_cast<size_t>(length) * 8 / 6 + 4;
  auto* text = static_cast<NkWChar*>(std::calloc(units, sizeof(NkWChar)));
  if (text == nullptr) return nullptr;
  NkWChar* w = text;
  uint32_t i = 0;
  for (; length - i >= 3; i += 3) {
    uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    *w++ = static_cast<NkWChar>(kAlphabet[v >> 18]);
    *w++ = static_cast<NkWChar>(kAlphabet[(v >> 12) & 63]);
    *w++ = static_cast<NkWChar>(kAlphabet[(v >> 6) & 63]);
    *w++ = static_cast<NkWChar>(kAlphabet[v & 63]);
  }
  uint32_t rest = length - i;
  if (rest > 0) {
    uint32_t v = uint32_t{data[i]} << 16;
    if (rest == 2) v |= uint32_t{data[i + 1]} << 8;
    *w++ = static_cast<NkWChar>(kAlphabet[v >> 18]);
    *w++ = static_cast<NkWChar>(kAlphabet[(v >> 12) & 63]);
    *w++ = rest == 2 ? static_cast<NkWChar>(kAlphabet[(v >> 6) & 63]) : u'=';
    *w++ = u'=';
  }
  return text;
}

uint32_t Base64Decode(const NkWChar* text, uint8_t** out) {
  if (out == nullptr) return 0;
  *out = nullptr;
  size_t n = 0;
  if (text != nullptr)
    while (text[n] != 0) ++n;
  auto* bytes = static_cast<uint8_t*>(std::calloc(n * 6 / 8 + 1, 1));
  if (bytes == nullptr) return 0;
  // Bits are gathered and a byte is written only when complete, so the block stays zero after
  // the decoded bytes (readers of decoded text rely on that NUL).
  uint32_t acc = 0;
  int bits = 0;
  size_t count = 0;
  for (size_t i = 0; i < n && text[i] != u'='; ++i) {
    int d = DigitOf(text[i]);
    if (d < 0) {
      std::free(bytes);
      return 0;
    }
    acc = ((acc << 6) | static_cast<uint32_t>(d)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes[count++] = static_cast<uint8_t>(acc >> bits);
    }
  }
  *out = bytes;
  return static_cast<uint32_t>(count);
}
