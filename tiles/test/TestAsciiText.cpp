// The word-at-a-time name checks of the direct row readers against their byte-by-byte meaning:
// every byte value at every place of short strings, with the bytes past a string unreadable or
// holding what would fail the check (they must not count).
#include <gtest/gtest.h>

#include <vector>

#include "direct/AsciiText.h"

namespace {

using nktiles::direct::PlainJsonText;
using nktiles::direct::PrintableAscii;

bool Printable(const std::vector<char>& s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(s[i]) < 0x20 || static_cast<unsigned char>(s[i]) > 0x7e)
      return false;
  return true;
}

bool Plain(const std::vector<char>& s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (s[i] == '\\') return false;
  return Printable(s, n);
}

TEST(AsciiText, EveryByteAtEveryPlace) {
  // After the string: nothing readable, or eight bytes that fail both checks.
  const char kAfter[] = {'\0', '\x7f', '\\', '\x80', '\x1f', '\xff', '\\', '\0'};
  for (size_t n = 0; n <= 19; ++n)
    for (size_t at = 0; at < std::max<size_t>(n, 1); ++at)
      for (int b = 0; b < 256; ++b)
        for (const bool tail : {false, true}) {
          std::vector<char> s(n, 'a');  // a fresh vector of the exact size, so ASan sees overreads
          if (at < n) s[at] = static_cast<char>(b);
          if (tail) s.insert(s.end(), kAfter, kAfter + sizeof kAfter);
          SCOPED_TRACE(testing::Message() << "n " << n << " at " << at << " byte " << b
                                          << (tail ? " with bytes after" : ""));
          EXPECT_EQ(PrintableAscii(s.data(), n), Printable(s, n));
          EXPECT_EQ(PlainJsonText(s.data(), n), Plain(s, n));
        }
}

}  // namespace
