// A JSON number's text (RFC 8259 grammar) read in one pass into its sign, decimal mantissa and
// power of ten, and the exact cases of turning that into a double without std::from_chars, each
// giving the correctly rounded value (ties to even), the same bits from_chars gives:
// - a mantissa of at most 2^53 and a power of ten within +-22 are both exact doubles, so one
//   multiplication or division rounds once;
// - any mantissa of up to 19 digits (below 2^64) with a power of ten k within +-27: 5^27 fits 64
//   bits, so m * 10^k is the exact 128-bit product m * 5^k, or for k < 0 the exact quotient and
//   remainder of (m << s) / 5^-k, rounded to 53 bits by hand and scaled by a power of two.
// Everything else is left to from_chars by the caller.
#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include "direct/TextLoad.h"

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
  return LoadText<uint64_t>(p);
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

namespace decimal_detail {
__extension__ typedef unsigned __int128 Uint128;

constexpr int kWidePower = 27;  // 5^27 < 2^63: one 64-bit factor or divisor

inline constexpr std::array<uint64_t, kWidePower + 1> kPow5 = [] {
  std::array<uint64_t, kWidePower + 1> t{1};
  for (int k = 1; k <= kWidePower; ++k) t[k] = t[k - 1] * 5;
  return t;
}();

// The double nearest to (top + a fraction) * 2^(e - 63), top's bit 63 set, sticky when the
// fraction is not zero: ties to even, and a carry out of 53 bits moves to the next binade. The
// caller's range keeps e far from subnormals and infinity.
inline double Rounded(uint64_t top, bool sticky, int e, bool negative) {
  constexpr uint64_t kHalf = uint64_t{1} << 10;
  uint64_t mantissa = top >> 11;
  const uint64_t dropped = top & (2 * kHalf - 1);
  if (dropped > kHalf || (dropped == kHalf && (sticky || (mantissa & 1) != 0))) ++mantissa;
  if (mantissa >> 53 != 0) {  // 2^53: its low bit is zero, so halving loses nothing
    mantissa >>= 1;
    ++e;
  }
  const uint64_t bits = (uint64_t{negative} << 63) | (static_cast<uint64_t>(e + 1023) << 52) |
                        (mantissa & ((uint64_t{1} << 52) - 1));
  return std::bit_cast<double>(bits);
}

// Any mantissa of at most 19 digits with a power of ten within +-kWidePower, and zero with any.
// Every such nonzero value lies in [1e-27, 1e46), far inside the normal doubles.
inline bool WideDecimal(const DecimalText& n, double& out) {
  if (n.digits > 19) return false;
  if (n.mantissa == 0) {
    out = n.negative ? -0.0 : 0.0;
    return true;
  }
  if (n.exponent < -kWidePower || n.exponent > kWidePower) return false;
  const int k = static_cast<int>(n.exponent);
  if (k >= 0) {
    // m * 10^k = (m * 5^k) * 2^k, the product exact in 128 bits; its top 64 bits rounded.
    const Uint128 p = static_cast<Uint128>(n.mantissa) * kPow5[k];
    const auto high = static_cast<uint64_t>(p >> 64);
    const int lead =
        high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<uint64_t>(p));
    const Uint128 normal = p << lead;
    out = Rounded(static_cast<uint64_t>(normal >> 64), static_cast<uint64_t>(normal) != 0,
                  127 - lead + k, n.negative);
    return true;
  }
  // m / 10^-k = (m << s) / 5^-k / 2^(s - k): s puts the quotient's top bit at 63 and keeps the
  // dividend's high half below the divisor, so the quotient fits 64 bits; the remainder is the
  // sticky bit.
  const uint64_t d = kPow5[-k];
  const int dLead = std::countl_zero(d);  // at least 1: d < 2^63
  const int mLead = std::countl_zero(n.mantissa);
  const uint64_t m = n.mantissa << mLead;
  const int shift = 64 - dLead - (m >= (d << dLead) ? 1 : 0);
  const Uint128 dividend = static_cast<Uint128>(m) << shift;
  const auto q = static_cast<uint64_t>(dividend / d);
  const uint64_t r = static_cast<uint64_t>(dividend) - q * d;  // below d: no second division
  out = Rounded(q, r != 0, 63 - shift - mLead + k, n.negative);
  return true;
}
}  // namespace decimal_detail

// The value of a number with a fraction or an exponent when one of the exact cases gives it;
// false when from_chars must decide.
inline bool ExactDecimal(const DecimalText& n, double& out) {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // One rounded operation on two exact doubles: cheaper than the wide case's 128-bit division.
  if (n.digits <= 19 && n.mantissa <= (uint64_t{1} << 53) && n.exponent >= -22 &&
      n.exponent <= 22) {
    const auto m = static_cast<double>(n.mantissa);
    const double v = n.exponent >= 0 ? m * kPow10[n.exponent] : m / kPow10[-n.exponent];
    out = n.negative ? -v : v;
    return true;
  }
  return decimal_detail::WideDecimal(n, out);
}

}  // namespace nktiles::direct
