// Byte checks the row readers run over every name and key they take, eight bytes at a time: the
// strings are short, but a tile holds thousands of them.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace nktiles::direct {

namespace ascii_detail {
static_assert(std::endian::native == std::endian::little, "a word's first byte is its lowest");

constexpr uint64_t kOnes = 0x0101010101010101u, kTops = 0x8080808080808080u;

// The top bit of each byte of w outside 0x20..0x7e, right up to the first such byte (which is
// all the callers ask): a byte at or past 0x80 has it, one below 0x20 borrows into it, 0x7f
// carries into it.
constexpr uint64_t NotPrintable(uint64_t w) {
  return (w | (w - 0x20 * kOnes) | (w + kOnes)) & kTops;
}

// The top bit of each zero byte of w, right up to the first one.
constexpr uint64_t ZeroByte(uint64_t w) {
  return (w - kOnes) & ~w & kTops;
}

constexpr uint64_t NotPlainJson(uint64_t w) {
  return NotPrintable(w) | ZeroByte(w ^ ('\\' * kOnes));
}

inline uint64_t Word(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Whether fails(word) finds no byte among the n at p. Bytes up to limit may be read: a short
// tail is then checked as one word, the bytes past it masked off (borrows and carries only run
// from a word's low bytes to its high ones, so those cannot change the tail's bits).
template <uint64_t (*Fails)(uint64_t), bool (*ByteFails)(char)>
bool NoByteFails(const char* p, size_t n, const char* limit) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    if (Fails(Word(p + i)) != 0) return false;
  if (i == n) return true;
  if (limit - (p + i) >= 8) return (Fails(Word(p + i)) & ((uint64_t{1} << (8 * (n - i))) - 1)) == 0;
  for (; i < n; ++i)
    if (ByteFails(p[i])) return false;
  return true;
}

inline bool NotPrintableByte(char c) {
  return static_cast<uint8_t>(c - 0x20) >= 0x5f;
}
inline bool NotPlainJsonByte(char c) {
  return NotPrintableByte(c) || c == '\\';
}
}  // namespace ascii_detail

// Whether the n bytes at p are all printable ASCII (0x20..0x7e); bytes up to limit may be read.
inline bool PrintableAscii(const char* p, size_t n, const char* limit) {
  using namespace ascii_detail;
  return NoByteFails<NotPrintable, NotPrintableByte>(p, n, limit);
}

// Whether the n bytes at p of a JSON string are printable ASCII without an escape, so that they
// are also the text the string stands for; bytes up to limit may be read.
inline bool PlainJsonText(const char* p, size_t n, const char* limit) {
  using namespace ascii_detail;
  return NoByteFails<NotPlainJson, NotPlainJsonByte>(p, n, limit);
}

}  // namespace nktiles::direct
