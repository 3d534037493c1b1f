// A JSON number's text (RFC 8259 grammar) read in one pass into its sign, decimal mantissa and
// power of ten, and the exact case of turning that into a double without std::from_chars: a
// mantissa of at most 2^53 and a power of ten within +-22 are both exact doubles, so one
// multiplication or division gives the correctly rounded value, the same bits from_chars gives.
// Everything else is left to from_chars by the caller.
#pragma once
#include <cstdint>

namespace nktiles::direct {

struct DecimalText {
  const char* end = nullptr;  // past the number; nullptr when the text is not a JSON number
  uint64_t mantissa = 0;      // the significant digits, exact when digits <= 19
  int digits = 0;             // significant digits, leading zeros not counted
  int64_t exponent = 0;       // power of ten the mantissa is scaled by (clamped when huge)
  bool negative = false;
  bool integral = true;  // neither fraction nor exponent
};

namespace decimal_detail {
// Beyond this an exponent's value no longer matters: it is outside every fast path.
constexpr int64_t kExponentCap = 100000;

inline unsigned DigitAt(const char* p, const char* end) {
  return p == end ? 10u : static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
}
}  // namespace decimal_detail

inline DecimalText ReadDecimal(const char* p, const char* end) {
  using decimal_detail::DigitAt;
  DecimalText n;
  if (p != end && *p == '-') {
    n.negative = true;
    ++p;
  }
  unsigned d = DigitAt(p, end);
  if (d > 9) return n;
  uint64_t m = 0;
  int digits = 0;
  int64_t scale = 0;  // digits dropped past the 19th (integer part) or kept (fraction)
  auto take = [&](unsigned digit) {
    if (digits == 0 && digit == 0) return;  // a leading zero of the fraction
    if (digits < 19) m = m * 10 + digit;
    ++digits;
  };
  if (d == 0) {
    ++p;
  } else {
    do {
      take(d);
      ++p;
    } while ((d = DigitAt(p, end)) <= 9);
    if (digits > 19) scale = digits - 19;
  }
  if (p != end && *p == '.') {
    ++p;
    n.integral = false;
    if ((d = DigitAt(p, end)) > 9) return n;
    do {
      take(d);
      if (digits <= 19) --scale;
      ++p;
    } while ((d = DigitAt(p, end)) <= 9);
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    n.integral = false;
    bool minus = false;
    if (p != end && (*p == '+' || *p == '-')) minus = *p++ == '-';
    if ((d = DigitAt(p, end)) > 9) return n;
    int64_t e = 0;
    do {
      if (e < decimal_detail::kExponentCap) e = e * 10 + d;
      ++p;
    } while ((d = DigitAt(p, end)) <= 9);
    scale += minus ? -e : e;
  }
  n.end = p;
  n.mantissa = m;
  n.digits = digits;
  n.exponent = scale;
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
