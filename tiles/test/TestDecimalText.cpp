// The one-pass number reader of the direct glb rows against std::from_chars: every value its exact
// path gives must carry the same bits, over hand-picked texts (the extremes the synthetic city
// writes, zeros, the edges of the exact case) and generated ones (float and double shortest
// forms, random mantissas, points and exponents); and its grammar must stop where RFC 8259's does.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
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

struct Tally {
  int exact = 0, fallback = 0;
};

// The text must read whole; an exact value must match from_chars bit for bit, and a number that
// from_chars refuses (out of range) must never get an exact value.
void Check(const std::string& text, Tally& tally) {
  SCOPED_TRACE(text);
  const char* begin = text.data();
  const char* end = begin + text.size();
  const DecimalText n = ReadDecimal(begin, end);
  ASSERT_EQ(n.end, end);
  double want = 0;
  const auto r = std::from_chars(begin, end, want);
  ASSERT_EQ(r.ptr, end);
  if (!n.integral) {
    double got = 0;
    if (!ExactDecimal(n, got)) {
      ++tally.fallback;
      return;
    }
    ++tally.exact;
    ASSERT_EQ(r.ec, std::errc());
    EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want));
    return;
  }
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
