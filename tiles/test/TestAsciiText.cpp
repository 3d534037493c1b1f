// The word-at-a-time checks of the direct row readers against their byte-by-byte meaning: every
// byte value at every place of short texts, with bytes past a text unreadable or holding what
// would fail the check (they must not count).
#include <gtest/gtest.h>

#include <vector>

#include "direct/AsciiText.h"

namespace {

using nktiles::direct::PlainJsonStringEnd;
using nktiles::direct::PrintableAscii;

bool Printable(char c) {
  return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7e;
}

// The first quote when every byte before it is printable and no backslash, else nullptr.
const char* ClosingQuote(const std::vector<char>& s) {
  for (const char& c : s) {
    if (c == '"') return &c;
    if (!Printable(c) || c == '\\') return nullptr;
  }
  return nullptr;
}

TEST(AsciiText, EveryByteAtEveryPlace) {
  const char kAfter[] = {'\0', '\x7f', '\\', '\x80', '\x1f', '\xff', '\\', '"'};
  for (size_t n = 0; n <= 19; ++n)
    for (size_t at = 0; at < std::max<size_t>(n, 1); ++at)
      for (int b = 0; b < 256; ++b)
        for (const bool tail : {false, true}) {
          std::vector<char> s(n, 'a');  // a fresh vector of the exact size, so ASan sees overreads
          if (at < n) s[at] = static_cast<char>(b);
          bool printable = true;
          for (char c : s) printable = printable && Printable(c);
          if (tail) s.insert(s.end(), kAfter, kAfter + sizeof kAfter);
          SCOPED_TRACE(testing::Message() << "n " << n << " at " << at << " byte " << b
                                          << (tail ? " with bytes after" : ""));
          EXPECT_EQ(PrintableAscii(s.data(), n), printable);
        }
}

TEST(AsciiText, ClosingQuoteOfPlainStrings) {
  // A quote at every place (or none) and any byte at every place before or after it; lengths
  // past two sixteen-byte steps too.
  for (size_t n : {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                   13, 14, 15, 16, 17, 18, 19, 23, 24, 31, 32, 33, 40})
    for (size_t quote = 0; quote <= n; ++quote)
      for (size_t at = 0; at < std::max<size_t>(n, 1); ++at)
        for (int b = 0; b < 256; ++b) {
          std::vector<char> s(n, 'a');
          if (quote < n) s[quote] = '"';
          if (at < n && at != quote) s[at] = static_cast<char>(b);
          SCOPED_TRACE(testing::Message()
                       << "n " << n << " quote " << quote << " at " << at << " byte " << b);
          EXPECT_EQ(PlainJsonStringEnd(s.data(), s.data() + s.size()), ClosingQuote(s));
        }
}

}  // namespace
