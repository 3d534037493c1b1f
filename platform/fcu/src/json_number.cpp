// The shortest round-trip digits of a double (the Ryu method: the rounding interval scaled by a
// 125-bit power of five, digits removed while the interval still holds a shorter decimal, ties to
// even), printed in the form std::to_chars picks: fixed unless scientific is shorter. GCC 12's
// std::to_chars (the same method) costs about 500 instructions a number; answers of many
// coordinates spent most of their time there. Short decimals take a path of their own.
// The digit generator takes only non-integral doubles below 2^53: their shortest decimal always
// has a fraction (every integer there is a double of its own), so the fixed form never needs the
// exact digits of a large integer. Larger ones, rare in answers, stay with std::to_chars.
#include "json_number.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "json_number_tables.h"
#include "nkfcu/NkJson.h"

namespace nkjson {
namespace {

__extension__ typedef unsigned __int128 Uint128;

static_assert(std::endian::native == std::endian::little, "digit words are stored as they are");

constexpr int kMantissaBits = 52;
constexpr int kBias = 1023;
constexpr int kPow5InvBits = 125;
constexpr int kPow5Bits = 125;

// Bit length of 5^e (1 for e = 0), for 0 <= e <= 3528.
int32_t Pow5Bits(int32_t e) {
  return static_cast<int32_t>((static_cast<uint32_t>(e) * 1217359) >> 19) + 1;
}
// floor(log10(2^e)), for 0 <= e <= 1650.
uint32_t Log10Pow2(int32_t e) {
  return (static_cast<uint32_t>(e) * 78913) >> 18;
}
// floor(log10(5^e)), for 0 <= e <= 2620.
uint32_t Log10Pow5(int32_t e) {
  return (static_cast<uint32_t>(e) * 732923) >> 20;
}

bool MultipleOfPowerOf5(uint64_t v, uint32_t p) {
  uint32_t count = 0;
  while (v != 0 && v % 5 == 0) {
    v /= 5;
    ++count;
  }
  return count >= p;
}

bool MultipleOfPowerOf2(uint64_t v, uint32_t p) {
  return (v & ((uint64_t{1} << p) - 1)) == 0;
}

// (m * mul) >> j for a 128-bit mul, j >= 64.
uint64_t MulShift(uint64_t m, const uint64_t* mul, int32_t j) {
  const Uint128 low = static_cast<Uint128>(m) * mul[0];
  const Uint128 high = static_cast<Uint128>(m) * mul[1];
  return static_cast<uint64_t>(((low >> 64) + high) >> (j - 64));
}

struct Decimal {
  uint64_t digits;   // no more than 17 of them
  int32_t exponent;  // the value is digits * 10^exponent
};

Decimal ShortestDecimal(uint64_t mantissa, uint32_t biasedExponent) {
  int32_t e2;
  uint64_t m2;
  if (biasedExponent == 0) {
    e2 = 1 - kBias - kMantissaBits - 2;
    m2 = mantissa;
  } else {
    e2 = static_cast<int32_t>(biasedExponent) - kBias - kMantissaBits - 2;
    m2 = (uint64_t{1} << kMantissaBits) | mantissa;
  }
  const bool acceptBounds = (m2 & 1) == 0;
  // The interval around 4*m2: [mv - 1 - mmShift, mv + 2] in units of 2^e2 (narrower below at a
  // power of two).
  const uint64_t mv = 4 * m2;
  const uint32_t mmShift = mantissa != 0 || biasedExponent <= 1;
  uint64_t vr, vp, vm;
  int32_t e10;
  bool vmIsTrailingZeros = false;
  bool vrIsTrailingZeros = false;
  if (e2 >= 0) {
    const uint32_t q = Log10Pow2(e2) - (e2 > 3);
    e10 = static_cast<int32_t>(q);
    const int32_t k = kPow5InvBits + Pow5Bits(static_cast<int32_t>(q)) - 1;
    const int32_t i = -e2 + static_cast<int32_t>(q) + k;
    vr = MulShift(mv, kPow5InvSplit[q], i);
    vp = MulShift(mv + 2, kPow5InvSplit[q], i);
    vm = MulShift(mv - 1 - mmShift, kPow5InvSplit[q], i);
    if (q <= 21) {
      if (mv % 5 == 0)
        vrIsTrailingZeros = MultipleOfPowerOf5(mv, q);
      else if (acceptBounds)
        vmIsTrailingZeros = MultipleOfPowerOf5(mv - 1 - mmShift, q);
      else
        vp -= MultipleOfPowerOf5(mv + 2, q);
    }
  } else {
    const uint32_t q = Log10Pow5(-e2) - (-e2 > 1);
    e10 = static_cast<int32_t>(q) + e2;
    const int32_t i = -e2 - static_cast<int32_t>(q);
    const int32_t k = Pow5Bits(i) - kPow5Bits;
    const int32_t j = static_cast<int32_t>(q) - k;
    vr = MulShift(mv, kPow5Split[i], j);
    vp = MulShift(mv + 2, kPow5Split[i], j);
    vm = MulShift(mv - 1 - mmShift, kPow5Split[i], j);
    if (q <= 1) {
      vrIsTrailingZeros = true;
      if (acceptBounds)
        vmIsTrailingZeros = mmShift == 1;
      else
        --vp;
    } else if (q < 63) {
      vrIsTrailingZeros = MultipleOfPowerOf2(mv, q);
    }
  }

  int32_t removed = 0;
  uint64_t output;
  if (vmIsTrailingZeros || vrIsTrailingZeros) {
    // Exact bounds or an exact middle: the removed digits decide the tie.
    uint64_t lastRemoved = 0;
    while (vp / 10 > vm / 10) {
      vmIsTrailingZeros &= vm % 10 == 0;
      vrIsTrailingZeros &= lastRemoved == 0;
      lastRemoved = vr % 10;
      vr /= 10;
      vp /= 10;
      vm /= 10;
      ++removed;
    }
    if (vmIsTrailingZeros) {
      while (vm % 10 == 0) {
        vrIsTrailingZeros &= lastRemoved == 0;
        lastRemoved = vr % 10;
        vr /= 10;
        vp /= 10;
        vm /= 10;
        ++removed;
      }
    }
    if (vrIsTrailingZeros && lastRemoved == 5 && vr % 2 == 0) lastRemoved = 4;  // half to even
    output = vr + ((vr == vm && (!acceptBounds || !vmIsTrailingZeros)) || lastRemoved >= 5);
  } else {
    bool roundUp = false;
    if (vp / 100 > vm / 100) {
      roundUp = vr % 100 >= 50;
      vr /= 100;
      vp /= 100;
      vm /= 100;
      removed += 2;
    }
    while (vp / 10 > vm / 10) {
      roundUp = vr % 10 >= 5;
      vr /= 10;
      vp /= 10;
      vm /= 10;
      ++removed;
    }
    output = vr + (vr == vm || roundUp);
  }
  return {output, e10 + removed};
}

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr uint64_t kPow10Int[] = {1u,
                                  10u,
                                  100u,
                                  1000u,
                                  10000u,
                                  100000u,
                                  1000000u,
                                  10000000u,
                                  100000000u,
                                  1000000000u,
                                  10000000000u,
                                  100000000000u,
                                  1000000000000u,
                                  10000000000000u,
                                  100000000000000u,
                                  1000000000000000u,
                                  10000000000000000u,
                                  100000000000000000u,
                                  1000000000000000000u,
                                  10000000000000000000u};

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Decimal digits of v > 0: from its bit length (log10(2) ~ 1233/4096), one correction.
int DigitCount(uint64_t v) {
  const int guess = (std::bit_width(v) * 1233) >> 12;
  return guess + (v >= kPow10Int[guess]);
}

// The eight digits of v < 10^8 as the bytes of a word in memory order, all pairs at once: the
// two halves, then their hundreds, then their tens, each split lane by lane in one multiply
// (x * 10486 >> 20 is x / 100 for x < 10^4; x * 103 >> 10 is x / 10 for x < 100).
[[gnu::always_inline]] inline uint64_t EightDigits(uint32_t v) {
  const uint64_t halves = (v / 10000) | uint64_t{v % 10000} << 32;
  const uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007Fu;
  const uint64_t pairs = hundreds | (halves - hundreds * 100) << 16;
  const uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Fu;
  return (tens | (pairs - tens * 10) << 8) + 0x3030303030303030u;
}

void WriteEightDigits(uint32_t v, char* end) {
  const uint64_t word = EightDigits(v);
  std::memcpy(end - 8, &word, 8);
}

// The count lowest decimal digits of v, ending at end; returns the digits above.
uint64_t WriteLowDigits(uint64_t v, int count, char* end) {
  for (; count >= 8; count -= 8) {
    WriteEightDigits(static_cast<uint32_t>(v % 100000000), end);
    v /= 100000000;
    end -= 8;
  }
  for (; count >= 2; count -= 2) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * (v % 100), 2);
    v /= 100;
  }
  if (count) {
    *--end = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return v;
}

// Sixteen '0' characters as one word.
constexpr Uint128 kAllZeroDigits = Uint128{0x3030303030303030u} << 64 | 0x3030303030303030u;

// Decimals of at most 15 significant digits (coordinates, measures) without the digit search.
// For a = |d|, m = a * 10^k rounded, with k chosen so that m has 15 digits: m / 10^k, one
// correctly rounded division of exact doubles, is what reading the text "m e-k" gives, so the
// comparison proves that text reads back to d. Any two decimals of at most 15 digits are
// different doubles, so it is then the only one that short, which is what the digit search would
// find. From 0.001 up the fixed form is never longer than the scientific one. A wrong k or an
// inexact product only sends a number on to the digit search. Writes at out; nullptr if not
// taken.
char* WriteShortDecimal(double a, int32_t binaryExponent, char* out) {
  if (!(a >= 1e-3 && a < 1e14)) return nullptr;
  // floor(log10(a)) is floor(log10(2^binaryExponent)) or one more.
  int e = binaryExponent >= 0 ? (binaryExponent * 1233) >> 12
                              : -((-binaryExponent * 1233 + 4095) >> 12);
  if (e + 1 >= 0 ? a >= kPow10[e + 1] : a * kPow10[-(e + 1)] >= 1) ++e;
  const int k = 14 - e;
  const double t = a * kPow10[k];
  const uint64_t m = static_cast<uint64_t>(t + 0.5);
  if (m < kPow10Int[14] || m >= kPow10Int[15]) return nullptr;
  // A decimal that short is within two roundings (t * 2^-52) of t: most longer ones are turned
  // away here, before the division.
  if (std::fabs(t - static_cast<double>(m)) > t * 2.3e-16) return nullptr;
  if (static_cast<double>(m) / kPow10[k] != a) return nullptr;
  // The 15 digits as the bytes of a 128-bit word, the point put in by shifts and the text
  // stored in one move (the caller's room is kNkJsonNumberMax): no digit is read back from
  // memory. The fraction is never all zeros, so the trailing zeros end before the point.
  const Uint128 digits = (EightDigits(static_cast<uint32_t>(m / 100000000)) |
                          Uint128{EightDigits(static_cast<uint32_t>(m % 100000000))} << 64) >>
                         8;
  Uint128 text;
  int length;
  char* start;
  if (e >= 0) {
    const int integral = 8 * (e + 1);
    const Uint128 low = (Uint128{1} << integral) - 1;
    text = (digits & low) | Uint128{'.'} << integral | (digits & ~low) << 8;
    length = 16;
    start = out;
  } else {
    std::memcpy(out, "0.00", 4);
    text = digits;
    length = 15;
    start = out + 1 - e;
  }
  const Uint128 zeros = text ^ (kAllZeroDigits >> (8 * (16 - length)));
  const auto high = static_cast<uint64_t>(zeros >> 64);
  const int zeroBits =
      high ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<uint64_t>(zeros));
  std::memcpy(start, &text, 16);
  return start + 16 - zeroBits / 8;
}

// A non-integral double below 2^53 in magnitude.
char* WriteFraction(double d, char* buf) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  const auto biasedExponent = static_cast<uint32_t>((bits >> kMantissaBits) & 0x7ff);
  char* out = buf;
  if (bits >> 63) *out++ = '-';
  if (char* end =
          WriteShortDecimal(std::fabs(d), static_cast<int32_t>(biasedExponent) - kBias, out))
    return end;
  const Decimal dec = ShortestDecimal(bits & ((uint64_t{1} << kMantissaBits) - 1), biasedExponent);
  const int n = DigitCount(dec.digits);
  // The value has a fraction, so exponent < 0: "ddd.ddd" or "0.000ddd" against "d.ddde-XX".
  const int point = -dec.exponent;
  const int fixedLength = point < n ? n + 1 : point + 2;
  const int sciExponent = dec.exponent + n - 1;
  const int sciExponentDigits = sciExponent <= -100 || sciExponent >= 100 ? 3 : 2;
  const int sciLength = n + (n > 1) + 2 + sciExponentDigits;
  if (fixedLength <= sciLength) {
    char* end = out + fixedLength;
    if (point < n) {
      const uint64_t integral = WriteLowDigits(dec.digits, point, end);
      end[-point - 1] = '.';
      WriteLowDigits(integral, n - point, end - point - 1);
    } else {
      out[0] = '0';
      out[1] = '.';
      std::memcpy(out + 2, "0000", 4);  // fixed wins with at most three zeros before the digits
      WriteLowDigits(dec.digits, n, end);
    }
    return end;
  }
  char* e = out + n + (n > 1);
  if (n > 1) {
    out[0] = static_cast<char>('0' + WriteLowDigits(dec.digits, n - 1, e));
    out[1] = '.';
  } else {
    out[0] = static_cast<char>('0' + dec.digits);
  }
  *e++ = 'e';
  *e++ = sciExponent < 0 ? '-' : '+';
  const int magnitude = sciExponent < 0 ? -sciExponent : sciExponent;
  if (sciExponentDigits == 3) {
    *e++ = static_cast<char>('0' + magnitude / 100);
    std::memcpy(e, kDigitPairs + 2 * (magnitude % 100), 2);
  } else {
    std::memcpy(e, kDigitPairs + 2 * magnitude, 2);
  }
  return e + 2;
}

}  // namespace

char* WriteJsonNumber(double d, char* buf) {
  if (!std::isfinite(d)) {
    std::memcpy(buf, "null", 4);
    return buf + 4;
  }
  if (std::fabs(d) < 9007199254740992.0) {
    // Integral values here are exact as int64 (a cast: std::trunc is a library call on baseline
    // x86-64); this also writes -0.0 as 0.
    const auto integral = static_cast<int64_t>(d);
    if (static_cast<double>(integral) == d)
      return std::to_chars(buf, buf + kNkJsonNumberMax, integral).ptr;
    return WriteFraction(d, buf);
  }
  return std::to_chars(buf, buf + kNkJsonNumberMax, d).ptr;
}

}  // namespace nkjson
