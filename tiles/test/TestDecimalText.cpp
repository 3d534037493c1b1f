// The one-pass number reader of the direct glb rows against std::from_chars: every value its exact
// paths give must carry the same bits, over hand-picked texts (the extremes the synthetic city
// writes, zeros, the edges of the exact cases) and generated ones (float and double shortest
// forms, random mantissas, points and exponents); numbers of up to 19 digits with a power of ten
// within +-27 must be answered without from_chars (17-19 digit mantissas at every power, float32
// values as they are printed, exact midpoints between doubles, carries into the next binade);
// and its grammar must stop where RFC 8259's does.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "direct/DecimalText.h"

namespace {

using nktiles::direct::DecimalText;
using nktiles::direct::ExactDecimal;
using nktiles::direct::ReadDecimal;
using nktiles::direct::decimal_detail::WideDecimal;

struct Tally {
  int exact = 0, fallback = 0;
};

uint64_t Bits(double v) {
  return std::bit_cast<uint64_t>(v);
}

struct BothReads {
  DecimalText n;
  double want = 0;  // from_chars' value
  std::errc ec{};
};

// Both readers must take the whole text.
testing::AssertionResult ReadBoth(const std::string& text, BothReads& out) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  out.n = ReadDecimal(begin, end);
  const auto r = std::from_chars(begin, end, out.want);
  out.ec = r.ec;
  if (out.n.end != end || r.ptr != end) return testing::AssertionFailure() << "not read whole";
  return testing::AssertionSuccess();
}

// The text must read whole; an exact value must match from_chars bit for bit, and a number that
// from_chars refuses (out of range) must never get an exact value.
void Check(const std::string& text, Tally& tally) {
  SCOPED_TRACE(text);
  BothReads read;
  ASSERT_TRUE(ReadBoth(text, read));
  const DecimalText& n = read.n;
  if (!n.integral) {
    double got = 0;
    if (!ExactDecimal(n, got)) {
      ++tally.fallback;
      return;
    }
    ++tally.exact;
    ASSERT_EQ(read.ec, std::errc());
    EXPECT_EQ(Bits(got), Bits(read.want));
    return;
  }
  const char* begin = text.data();
  const char* end = begin + text.size();
  // Integers: the mantissa is the value below 10^19.
  if (n.digits <= 19) {
    uint64_t u = 0;
    if (!n.negative && std::from_chars(begin, end, u).ec == std::errc()) {
      EXPECT_EQ(n.mantissa, u);
    }
    int64_t i = 0;
    if (n.digits <= 18) {
      ASSERT_EQ(std::from_chars(begin, end, i).ec, std::errc());
      EXPECT_EQ(n.negative ? -static_cast<int64_t>(n.mantissa) : static_cast<int64_t>(n.mantissa),
                i);
    }
  }
}

std::string Shortest(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

const char* const kPicked[] = {
    "0", "-0", "0.0", "-0.0", "0e0", "-0e-0", "0.000", "0E+5", "-0.0e-400", "1", "-1",
    "9007199254740992", "9007199254740993", "999999999999999999", "1000000000000000000",
    "9223372036854775807", "-9223372036854775808", "18446744073709551615", "18446744073709551616",
    "123456789012345678901234567890",
    // the exact case's edges: mantissa 2^53 and 2^53 + 1, powers of ten +-22 and +-23
    "9007199254740992.0", "9007199254740993.0", "900719925474099.2", "900719925474099.3",
    "9007199254740992e22", "9007199254740992e-22", "9007199254740993e-22", "1e22", "1e23", "1e-22",
    "1e-23", "1.0e22", "10e21", "0.1e23", "0.0000000000000000000001", "0.00000000000000000000001",
    "12345678901234567890e-5", "1234567890123456789e-5", "1234567890123456789.0", "0.1", "0.2",
    "0.3", "-0.5", "2.5", "1.5e-7", "3.0E+2", "1E1",
    // what the synthetic city writes: float bounds widened, centres, unit vectors
    "-22.697193145751953", "25.77886390686035", "-0.8651628494262695", "0.5014910101890564",
    "3.2373452186584473", "1.5996092557907104", "-2765463.439594654", "4770925.450616042",
    "3194112.5779051385", "120.09869379991683", "30.247581897231335", "-0.433216392993927",
    "3.4028234663852886e+38", "-3.4028234663852886e+38", "1.1754943508222875e-38",
    "1.401298464324817e-45", "1.7976931348623157e+308", "2.2250738585072014e-308", "5e-324",
    "4.9406564584124654e-324", "1e308", "1e-320",
    // long mantissas, leading fraction zeros, huge exponents
    "3.14159265358979323846264338327950288", "0.000000000000000000000000000123",
    "1.00000000000000011102230246251565404236316680908203125",
    "1.00000000000000011102230246251565404236316680908203124", "1e00000000000000000000022",
    "1e-00000000000000000000022", "123.456e-3", "123.456e+3", "0.9999999999999999",
    "0.99999999999999999", "1e400", "-1e400", "1e-400"};

TEST(DecimalText, PickedTextsMatchFromChars) {
  Tally tally;
  for (const char* t : kPicked) Check(t, tally);
  EXPECT_GT(tally.exact, 20);  // the table reaches the exact path, not only the fallback
}

TEST(DecimalText, GeneratedTextsMatchFromChars) {
  std::mt19937_64 rng(20261228);
  Tally tally;
  // Shortest forms of floats widened to double (as accessor bounds are written) and of doubles.
  for (int k = 0; k < 200000; ++k) {
    const auto bits = static_cast<uint32_t>(rng());
    const float f = std::bit_cast<float>(bits);
    if (std::isfinite(f)) Check(Shortest(static_cast<double>(f)), tally);
    const double d = std::bit_cast<double>(rng());
    if (std::isfinite(d)) Check(Shortest(d), tally);
    std::uniform_real_distribution<double> city(-1e7, 1e7);
    Check(Shortest(city(rng)), tally);
    Check(Shortest(static_cast<double>(static_cast<float>(city(rng) * 1e-5))), tally);
  }
  // Random mantissas of 1..22 digits with a point anywhere and an exponent near the edges.
  for (int k = 0; k < 200000; ++k) {
    const int digits = 1 + static_cast<int>(rng() % 22);
    std::string m;
    for (int i = 0; i < digits; ++i) m += static_cast<char>('0' + rng() % 10);
    m.erase(0, std::min(m.find_first_not_of('0'), m.size() - 1));  // no leading zeros
    std::string t = (rng() & 1) ? "-" : "";
    const size_t point = rng() % (m.size() + 1);
    if (point == 0) {
      t += "0." + m;
    } else if (point < m.size() && (rng() & 1)) {
      t += m.substr(0, point) + "." + m.substr(point);
    } else {
      t += m;
    }
    if (rng() % 3 != 0) {
      const int e = static_cast<int>(rng() % 61) - 30;
      t += ((rng() & 1) ? "e" : "E") + std::string(e >= 0 && (rng() & 1) ? "+" : "") +
           std::to_string(e);
    }
    Check(t, tally);
  }
  EXPECT_GT(tally.exact, 100000);
  EXPECT_GT(tally.fallback, 10000);
}

constexpr int kWide = 27;  // powers of ten that up to 19 digits must cover without from_chars

// A text within the wide case must be answered, by ExactDecimal and by the wide path alone (so the
// wide path is also checked where the short one answers first), with from_chars' bits; any other
// text may fall back but never gets other bits. Counts the texts that had to be answered.
void CheckWide(const std::string& text, int& covered) {
  SCOPED_TRACE(text);
  BothReads read;
  ASSERT_TRUE(ReadBoth(text, read));
  const DecimalText& n = read.n;
  const double want = read.want;
  double got = 0;
  const bool exact = ExactDecimal(n, got);
  if (exact) {
    EXPECT_EQ(Bits(got), Bits(want));
  }
  if (n.digits > 19 || (n.mantissa != 0 && (n.exponent < -kWide || n.exponent > kWide))) return;
  ++covered;
  EXPECT_TRUE(exact);
  double wide = 0;
  ASSERT_TRUE(WideDecimal(n, wide));
  EXPECT_EQ(Bits(wide), Bits(want));
}

// digits * 10^power, with a sign, and with the point moved into the digits when asked.
std::string Text(bool negative, const std::string& digits, int power, size_t point = 0) {
  std::string t = negative ? "-" : "";
  if (point > 0 && point < digits.size()) {
    t += digits.substr(0, point) + "." + digits.substr(point);
    power += static_cast<int>(digits.size() - point);
  } else {
    t += digits;
  }
  return t + "e" + std::to_string(power);
}

// The first `digits` significant digits of v's exact decimal expansion (glibc prints it exactly):
// at or just below v, so a power of two is reached from the binade under it.
std::string Truncated(double v, int digits) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%.100e", v);
  const std::string s(buf);
  return s.substr(0, static_cast<size_t>(digits) + 1) + s.substr(s.find('e'));
}

const char* const kWidePicked[] = {
    // float32 values widened and printed with 17 digits, as model blobs hold them
    "-22.697193145751953", "0.8651628494262695", "3.2373452186584473", "-0.8651628494262695",
    "25.77886390686035", "1.5996092557907104", "3194112.5779051385", "120.09869379991683",
    // m = 1 and the largest 19-digit mantissa at the extreme powers, and just outside them
    "1e-27", "-1e-27", "1e27", "-1e27", "0.000000000000000000000000001", "1e-28", "1e28",
    "9999999999999999999e-27", "9999999999999999999e27", "-9999999999999999999e27",
    "9999999999999999999e-28", "9999999999999999999e28", "9.999999999999999999e-9",
    // mantissas around 2^63 (the top bit) and 2^53
    "9223372036854775807e-5", "9223372036854775808e-5", "9223372036854775809e-5",
    "922337203685477580.8", "9223372036854775808e27", "9007199254740993e-1", "9007199254740993e23",
    // exact midpoints: ties to even, the last two up into the next binade
    "9007199254740993e0", "9007199254740995e0", "4503599627370496.5", "4503599627370497.5",
    "18014398509481986e0", "18014398509481990e0", "9007199254740991.5", "18014398509481983e0",
    // just off a midpoint; in the last three the 64-bit quotient or product's top half still
    // reads as the midpoint, and only the remainder or the product's low half rounds up
    "9007199254740993.001", "9007199254740992.999", "4503599627370496.501", "4503599627370496.499",
    "9444732965739429888e3", "9444732965739429889e3", "8351526498230780125e-9",
    "9783558387952310181e-7",
    // zero with any power
    "0e-400", "-0e400", "0.0000000000000000000000000000000e5"};

TEST(DecimalText, WidePickedTextsMatchFromChars) {
  int covered = 0;
  for (const char* t : kWidePicked) CheckWide(t, covered);
  EXPECT_GT(covered, 30);
}

// 17 to 19 random digits at every power of ten of the wide case and two beyond each end, with
// random points and signs; and edge mantissas (powers of two and ten and their neighbours, the
// largest 19-digit ones) at every power.
TEST(DecimalText, WideMantissasAtEveryPower) {
  std::mt19937_64 rng(271828);
  int covered = 0;
  for (int power = -kWide - 2; power <= kWide + 2; ++power) {
    for (int digits = 17; digits <= 19; ++digits) {
      for (int k = 0; k < 2000; ++k) {
        std::string m(1, static_cast<char>('1' + rng() % 9));
        while (static_cast<int>(m.size()) < digits) m += static_cast<char>('0' + rng() % 10);
        CheckWide(Text(rng() & 1, m, power, rng() % (m.size() + 1)), covered);
      }
    }
  }
  std::vector<uint64_t> edges = {9999999999999999999u, 9999999999999999998u, 9999999999999999990u,
                                 1000000000000000001u, 7450580596923828125u};  // 5^27
  for (int b = 0; b < 64; ++b) {
    for (const uint64_t m : {(uint64_t{1} << b) - 1, uint64_t{1} << b, (uint64_t{1} << b) + 1})
      if (m != 0 && m < 10000000000000000000u) edges.push_back(m);
  }
  for (uint64_t ten = 10; ten < 10000000000000000000u; ten *= 10) {
    edges.push_back(ten - 1);
    edges.push_back(ten + 1);
  }
  for (const uint64_t m : edges) {
    for (int power = -kWide - 2; power <= kWide + 2; ++power) {
      CheckWide(Text(false, std::to_string(m), power), covered);
      CheckWide(Text(true, std::to_string(m), power), covered);
    }
  }
  EXPECT_GT(covered, 300000);
}

// Float32 values widened to double and printed with 17 and with 9 digits: random bits, and the
// ranges model blobs hold (unit vectors, local coordinates, centres).
TEST(DecimalText, WideFloatPrints) {
  std::mt19937_64 rng(314159);
  std::uniform_real_distribution<float> unit(-1, 1), local(-200, 200), centre(-1e7f, 1e7f);
  int covered = 0;
  auto check = [&](float f) {
    char buf[64];
    for (const char* format : {"%.17g", "%.9g"}) {
      std::snprintf(buf, sizeof buf, format, static_cast<double>(f));
      CheckWide(buf, covered);
    }
  };
  for (int k = 0; k < 100000; ++k) {
    const float f = std::bit_cast<float>(static_cast<uint32_t>(rng()));
    if (std::isfinite(f)) check(f);
    check(unit(rng));
    check(local(rng));
    check(centre(rng));
  }
  EXPECT_GT(covered, 600000);
}

using U128 = nktiles::direct::decimal_detail::Uint128;

std::string Decimal(U128 v) {
  std::string s;
  do {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  return s;
}

// Midpoints between neighbouring doubles a * 2^(e+1) and (a + 1) * 2^(e+1): c * 2^e with
// c = 2a + 1, written exactly in 128 bits as n * 10^power (c * 5^-e * 10^e below one, c * 2^e
// above, and (c / 5^t) * 2^(e-t) * 10^t when 5^t divides c). Those that fit 19 digits must go to
// the even neighbour, with any number of trailing zeros; the last digit one off must go to the
// neighbour it leans to (the largest mantissas are less than one unit of the 64-bit quotient off
// the tie, so only the remainder or the product's low bits tell). Cut to 17-19 digits, the tie
// rounded down and up must also go to the lower and the upper neighbour.
TEST(DecimalText, WideMidpointsTieToEven) {
  constexpr U128 kLimit = 10000000000000000000u;
  std::mt19937_64 rng(161803);
  int covered = 0;
  auto expect = [&](const std::string& t, double v) {
    SCOPED_TRACE(t);
    const DecimalText n = ReadDecimal(t.data(), t.data() + t.size());
    double got = 0;
    ASSERT_TRUE(WideDecimal(n, got));
    EXPECT_EQ(Bits(got), Bits(v));
    CheckWide(t, covered);
  };
  auto check = [&](uint64_t c, int e, U128 n, int power) {
    const uint64_t a = (c - 1) / 2;
    const bool negative = rng() & 1;
    const double sign = negative ? -1 : 1;
    const double low = sign * std::ldexp(static_cast<double>(a), e + 1);
    const double high = sign * std::ldexp(static_cast<double>(a + 1), e + 1);
    while (n % 10 == 0) {
      n /= 10;
      ++power;
    }
    const std::string digits = Decimal(n);
    if (n < kLimit) {
      U128 x = n;
      for (; x < kLimit; x *= 10, --power) {
        expect(Text(negative, Decimal(x), power), (a & 1) != 0 ? high : low);
      }
      x /= 10;
      ++power;
      expect(Text(negative, Decimal(x - 1), power), low);
      expect(Text(negative, Decimal(x + 1), power), high);
      return;
    }
    for (int keep = 17; keep <= 19; ++keep) {
      const std::string cut = digits.substr(0, static_cast<size_t>(keep));
      std::string up = cut;
      size_t i = up.size();
      while (i > 0 && up[i - 1] == '9') up[--i] = '0';
      if (i == 0) continue;  // all nines: the carry would add a digit
      ++up[i - 1];
      const int at = power + static_cast<int>(digits.size()) - keep;
      if (keep < 18) {  // the cut may move past the next midpoint
        CheckWide(Text(negative, cut, at), covered);
        CheckWide(Text(negative, up, at), covered);
      } else {
        expect(Text(negative, cut, at), low);
        expect(Text(negative, up, at), high);
      }
    }
  };
  constexpr uint64_t kLow = uint64_t{1} << 52;
  for (int k = 0; k < 1000; ++k) {
    // a random, or the largest of its binade, whose midpoint rounds up into the next one
    const uint64_t a = k % 10 == 0 ? 2 * kLow - 1 : kLow + rng() % kLow;
    const uint64_t c = 2 * a + 1;
    U128 five = 1;
    for (int e = -1; e >= -31; --e) {
      five *= 5;
      check(c, e, c * five, e);
    }
    for (int e = 0; e <= 73; ++e) check(c, e, static_cast<U128>(c) << e, 0);
    // c = 5^t * u, u odd: c * 2^e = (u * 2^(e-t)) * 10^t for e >= t
    const int t = 1 + static_cast<int>(rng() % 23);
    uint64_t fiveT = 1;
    for (int i = 0; i < t; ++i) fiveT *= 5;
    const uint64_t uLow = (2 * kLow + fiveT) / fiveT, uHigh = (4 * kLow - 1) / fiveT;
    if (uLow > uHigh) continue;
    const uint64_t u = (uLow + rng() % (uHigh - uLow + 1)) | 1;
    if (u > uHigh) continue;
    for (int e = t; e - t <= 64; ++e) check(fiveT * u, e, static_cast<U128>(u) << (e - t), t);
  }
  EXPECT_GT(covered, 1000000);
}

// Exact decimals of doubles cut to 17-19 digits, at or just below the double: powers of two over
// the whole range (their cut texts round up into the power's binade), and random doubles.
TEST(DecimalText, WideTruncatedDecimals) {
  std::mt19937_64 rng(141421);
  std::uniform_real_distribution<double> logScale(-10, 47);
  int covered = 0;
  for (int p = -40; p <= 160; ++p) {
    const double two = std::ldexp(1.0, p);
    for (int digits = 17; digits <= 19; ++digits) {
      CheckWide(Truncated(two, digits), covered);
      CheckWide(Truncated(std::nextafter(two, 0.0), digits), covered);
      CheckWide("-" + Truncated(two, digits), covered);
    }
  }
  for (int k = 0; k < 100000; ++k) {
    const double v = std::pow(10.0, logScale(rng));
    CheckWide(Truncated(v, 17 + static_cast<int>(rng() % 3)), covered);
  }
  EXPECT_GT(covered, 90000);
}

struct GrammarCase {
  const char* text;
  int stop;  // where the number ends, -1 when the text is not a number
  bool integral;
};

const GrammarCase kGrammar[] = {
    {"-", -1, true},      // sign alone
    {"", -1, true},       // nothing
    {".5", -1, true},     // no integer part
    {"+1", -1, true},     // plus sign
    {"1.", -1, false},    // point without fraction digits
    {"1.e5", -1, false},  // point without fraction digits
    {"1e", -1, false},    // exponent without digits
    {"1e+", -1, false},   // exponent sign without digits
    {"-e5", -1, true},    // sign without digits
    {"01", 1, true},      // a leading zero ends the number
    {"-01", 2, true},     // the same after a sign
    {"0x10", 1, true},    // no hexadecimal
    {"1.5.2", 3, false},  // one point only
    {"1e5e5", 3, false},  // one exponent only
    {"12,", 2, true},     // a member separator ends it
    {"-0", 2, true},      // negative zero is a number
    {"7E-0]", 4, false},  // capital exponent with sign
    {"1 2", 1, true},     // a blank ends it
};

TEST(DecimalText, GrammarStopsWhereJsonDoes) {
  for (const auto& c : kGrammar) {
    SCOPED_TRACE(c.text);
    const char* end = c.text + std::strlen(c.text);
    const DecimalText n = ReadDecimal(c.text, end);
    if (c.stop < 0) {
      EXPECT_EQ(n.end, nullptr);
      continue;
    }
    ASSERT_NE(n.end, nullptr);
    EXPECT_EQ(n.end - c.text, c.stop);
    EXPECT_EQ(n.integral, c.integral);
  }
}

// The reader stops at the end it is given, never past it: a digit right after the end is not
// read (a fresh buffer of exactly the text's length, so ASan sees an overrun).
TEST(DecimalText, StopsAtTheGivenEnd) {
  for (const std::string t : {"12", "1.5", "1e5", "-0", "1.", "1e+", "-"}) {
    SCOPED_TRACE(t);
    std::vector<char> exact(t.begin(), t.end());
    const DecimalText n = ReadDecimal(exact.data(), exact.data() + exact.size());
    const bool complete = t.back() >= '0' && t.back() <= '9';
    EXPECT_EQ(n.end, complete ? exact.data() + exact.size() : nullptr);
  }
}

}  // namespace
