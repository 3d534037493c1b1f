// Byte checks the row readers run over every name they take, eight bytes at a time: the names
// are short, but a tile holds thousands of them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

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
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

inline bool PrintableByte(char c) {
  return static_cast<uint8_t>(c - 0x20) < 0x5f;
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

// Whether n bytes of a JSON string are printable ASCII without an escape: then they are also
// the text the string stands for.
inline bool PlainJsonText(const char* p, size_t n) {
  using namespace ascii_detail;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t w = Word(p + i);
    if ((NotPrintable(w) | ZeroByte(w ^ ('\\' * kOnes))) != 0) return false;
  }
  for (; i < n; ++i)
    if (!PrintableByte(p[i]) || p[i] == '\\') return false;
  return true;
}

}  // namespace nktiles::direct
