// A JSON number's text (RFC 8259 grammar) read in one pass into its sign, decimal mantissa and
// power of ten, and the exact case of turning that into a double without std::from_chars: a
// mantissa of at most 2^53 and a power of ten within +-22 are both exact doubles, so one
// multiplication or division gives the correctly rounded value, the same bits from_chars gives.
// Everything else is left to from_chars by the caller.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

namespace nktiles::direct {

struct DecimalText {
  const char* end = nullptr;  // past the number; nullptr when the text is not a JSON number
  uint64_t mantissa = 0;      // the significant digits, when digits <= 19
  int digits = 0;             // significant digits, leading zeros not counted; 20 for more
  int64_t exponent = 0;       // power of ten the mantissa is scaled by, when digits <= 19
  bool negative = false;
  bool integral = true;  // neither fraction nor exponent
};

namespace decimal_detail {
// Beyond this an exponent's value no longer matters: it is outside every fast path.
constexpr int64_t kExponentCap = 100000;
constexpr uint64_t kOnes = 0x0101010101010101u;

inline uint64_t Word(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// The value of eight decimal digits in text order: neighbouring digits, then pairs, then fours
// combined.
inline uint64_t EightDigits(uint64_t text) {
  uint64_t v = text - '0' * kOnes;
  v = v * 10 + (v >> 8);
  return (((v & 0x000000FF000000FFu) * (100 + (uint64_t{1000000} << 32))) +
          (((v >> 16) & 0x000000FF000000FFu) * (1 + (uint64_t{10000} << 32)))) >>
         32;
}

// Past the run of decimal digits starting at p, their value appended to m (wrapping past 19
// digits, when the caller no longer uses it), eight bytes at a time: a byte minus '0' is a digit
// when it is at most 9; adding 0x76 sets the top bit of anything above, and a byte that already
// has it keeps it. Carries only reach bytes after the first non-digit. A word the run ends in
// has its digits moved to its top and '0's put below them.
inline const char* SumDigits(const char* p, const char* end, uint64_t& m) {
  static_assert(std::endian::native == std::endian::little, "a word's first byte is its lowest");
  static constexpr uint64_t kScale[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  for (; end - p >= 8; p += 8) {
    const uint64_t w = Word(p);
    const uint64_t t = w ^ ('0' * kOnes);
    const uint64_t other = ((t + 0x76 * kOnes) | t) & (0x80 * kOnes);
    if (other == 0) {
      m = m * 100000000 + EightDigits(w);
      continue;
    }
    const int k = std::countr_zero(other) / 8;
    if (k > 0) m = m * kScale[k] + EightDigits((w << (64 - 8 * k)) | (('0' * kOnes) >> (8 * k)));
    return p + k;
  }
  for (unsigned d = 0; p != end && (d = static_cast<unsigned char>(*p - '0')) <= 9; ++p)
    m = m * 10 + d;
  return p;
}
}  // namespace decimal_detail

[[gnu::always_inline]] inline DecimalText ReadDecimal(const char* p, const char* end) {
  using namespace decimal_detail;
  DecimalText n;
  if (p != end && *p == '-') {
    n.negative = true;
    ++p;
  }
  const char* const whole = p;
  uint64_t m = 0;
  if (p != end && *p == '0') {
    ++p;
  } else if ((p = SumDigits(p, end, m)) == whole) {
    return n;
  }
  const char* const wholeEnd = p;
  const char* fraction = p;
  if (p != end && *p == '.') {
    n.integral = false;
    fraction = ++p;
    if ((p = SumDigits(p, end, m)) == fraction) return n;
  }
  const char* const fractionEnd = p;
  int64_t e = 0;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    n.integral = false;
    bool minus = false;
    if (p != end && (*p == '+' || *p == '-')) minus = *p++ == '-';
    unsigned d = 0;
    if (p == end || (d = static_cast<unsigned char>(*p - '0')) > 9) return n;
    do {
      if (e < kExponentCap) e = e * 10 + d;
      ++p;
    } while (p != end && (d = static_cast<unsigned char>(*p - '0')) <= 9);
    if (minus) e = -e;
  }
  n.end = p;
  // Significant digits: a lone integer zero and the fraction's leading zeros do not count.
  const char* wholeEndSignificant = wholeEnd;
  const char* first = fraction;
  if (wholeEnd - whole == 1 && *whole == '0') {
    wholeEndSignificant = whole;
    while (first != fractionEnd && *first == '0') ++first;
  }
  const int64_t digits = (wholeEndSignificant - whole) + (fractionEnd - first);
  n.digits = digits > 19 ? 20 : static_cast<int>(digits);
  if (n.digits <= 19) {
    n.mantissa = m;  // the leading zeros added nothing
    n.exponent = e - (fractionEnd - fraction);
  }
  return n;
}

// The value of a number with a fraction or an exponent when it is one correctly rounded
// operation on exact doubles; false when from_chars must decide.
inline bool ExactDecimal(const DecimalText& n, double& out) {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (n.digits > 19 || n.mantissa > (uint64_t{1} << 53) || n.exponent < -22 || n.exponent > 22)
    return false;
  const auto m = static_cast<double>(n.mantissa);
  const double v = n.exponent >= 0 ? m * kPow10[n.exponent] : m / kPow10[-n.exponent];
  out = n.negative ? -v : v;
  return true;
}

}  // namespace nktiles::direct
