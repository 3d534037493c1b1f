// The JSON number writer against the standard library's shortest form: every double must come out
// byte for byte as std::to_chars writes it (integral doubles below 2^53 as integers, -0 as 0).
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "nkfcu/NkJson.h"

namespace {

// The returned value marks where the text ends, so the buffer needs no terminating NUL.
std::string Written(double d) {
  char buf[kNkJsonNumberMax];
  return std::string(buf, NkWriteJsonNumber(d, buf));
}

// The reference the writer is measured against. Infinities and NaN become null because JSON has no
// spelling for them.
std::string Standard(double d) {
  char buf[64];
  if (!std::isfinite(d)) return "null";
  // Whole values below 2^53 convert to int64_t exactly and print as plain digits: 5000000.0 gives
  // 5000000, where the double form would be 5e+06. The cast also drops the sign of -0.0. 2^53
  // itself takes the last branch, which yields the same digits as an integer would.
  if (std::fabs(d) < 9007199254740992.0 && d == std::trunc(d))
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(d)).ptr);
  // Without a format argument to_chars picks the shorter notation, and fixed on a tie: 0.001 and
  // 1e-03 are both five characters, so fixed stays, while 0.0001 loses to 1e-04 by one.
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, d).ptr);
}

// Expected text where it is worth stating, the standard form for all.
struct EdgeCase {
  const char* name;
  double value;
  // Null where no text is pinned; such a case is checked against Standard alone.
  const char* text;
};

TEST(JsonNumberWriter, EdgeValuesAsTheStandardShortestForm) {
  const double denormMin = std::numeric_limits<double>::denorm_min();
  const double twoTo53 = 9007199254740992.0;
  // Several rows sit on both sides of a switch in form. Doubles are 2 apart just above 2^53, so
  // 2^53 + 2 is the next one up, and 2^53 - 1 is the last that takes the integer branch.
  const EdgeCase cases[] = {
      {"zero", 0.0, "0"},
      {"negative zero", -0.0, "0"},
      {"smallest denormal", denormMin, "5e-324"},
      {"negative smallest denormal", -denormMin, "-5e-324"},
      {"second denormal", 2 * denormMin, "1e-323"},
      {"largest denormal", std::nextafter(std::numeric_limits<double>::min(), 0.0), nullptr},
      {"smallest normal", std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
      {"largest double", std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {"epsilon", std::numeric_limits<double>::epsilon(), "2.220446049250313e-16"},
      {"tenth", 0.1, "0.1"},
      {"sum that is not three tenths", 0.1 + 0.2, "0.30000000000000004"},
      {"third", 1.0 / 3, "0.3333333333333333"},
      {"half", 0.5, "0.5"},
      {"fixed wins the tie with scientific", 0.001, "0.001"},
      {"1e-4 is scientific, one byte shorter", 0.0001, "1e-04"},
      {"1e-5 is scientific", 1e-5, "1e-05"},
      {"1.5e-7", 1.5e-7, "1.5e-07"},
      {"three-digit exponent", 1e-100, "1e-100"},
      {"fraction below 2^53", 4503599627370495.5, "4503599627370495.5"},
      {"largest fraction below 2^53", std::nextafter(4503599627370496.0, 0.0), nullptr},
      {"largest integer below 2^53", twoTo53 - 1, "9007199254740991"},
      {"2^53", twoTo53, "9007199254740992"},
      {"-2^53", -twoTo53, "-9007199254740992"},
      {"above 2^53", twoTo53 + 2, "9007199254740994"},
      {"below -2^53", -twoTo53 - 2, "-9007199254740994"},
      {"2^60", 1152921504606846976.0, nullptr},
      {"1e16", 1e16, "1e+16"},
      {"1e20", 1e20, "1e+20"},
      {"below 1e21", std::nextafter(1e21, 0.0), nullptr},
      {"1e21", 1e21, "1e+21"},
      {"above 1e21", std::nextafter(1e21, 1e22), nullptr},
      {"123456789012345680000", 123456789012345680000.0, nullptr},
      {"1e22", 1e22, "1e+22"},
      {"1e23", 1e23, "1e+23"},
      {"2^-1074 times odd", 3 * denormMin, nullptr},
      {"power of two with the narrow lower gap", 0.125, "0.125"},
      {"2^-30", std::ldexp(1.0, -30), nullptr},
      {"round half to even case", 9.5e-5, nullptr},
      {"longitude", 120.123456, "120.123456"},
      {"smallest short decimal taken directly", 0.001, "0.001"},
      {"below it", 0.00099999999999999, "0.00099999999999999"},
      {"fifteen nines below one", 0.999999999999999, "0.999999999999999"},
      {"just above one", 1.000000000000001, "1.000000000000001"},
      {"fifteen digits", 123456789.123456, "123456789.123456"},
      {"fifteen digits below 1e14", 99999999999999.9, "99999999999999.9"},
      {"half below 1e14", 99999999999999.5, "99999999999999.5"},
      {"sixteen digits", 1234567890.123456, "1234567890.123456"},
      {"trailing zeros stripped", 10.25, "10.25"},
      {"one fraction digit", 9.5, "9.5"},
      {"next double above 0.1", std::nextafter(0.1, 1.0), "0.10000000000000002"},
      {"negative latitude", -30.654321, "-30.654321"},
      {"infinity", std::numeric_limits<double>::infinity(), "null"},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), "null"},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Written(c.value), Standard(c.value));
    if (c.text) {
      // A text stated by hand also catches a mistake in Standard, which the comparison above would
      // miss if the writer shared it.
      EXPECT_EQ(Written(c.value), c.text);
    }
  }
}

// Doubles drawn from several families, each compared with the standard form.
TEST(JsonNumberWriter, RandomDoublesAsTheStandardShortestForm) {
  // The fixed seed makes a failing run repeatable. All families draw from this one generator in
  // turn, so an added or removed draw changes the values that come after it.
  std::mt19937_64 random(20261227);
  std::uniform_int_distribution<uint64_t> anyBits;
  std::uniform_int_distribution<int> exponent(-1074, 53);
  std::uniform_int_distribution<int> decimals(1, 9);
  std::uniform_int_distribution<int> scale(1, 18);
  // Divided by a power of ten from 10 to 10^9, this gives coordinate-like decimals: 12012345600 /
  // 10^8 is 120.123456.
  std::uniform_int_distribution<int64_t> coordinate(-18000000000, 18000000000);
  auto shortDecimal = [&] {
    return static_cast<double>(coordinate(random)) / std::pow(10.0, decimals(random));
  };
  struct Family {
    const char* name;
    std::function<double()> draw;
  };
  const Family families[] = {
      {"any bit pattern", [&] { return std::bit_cast<double>(anyBits(random)); }},
      {"any mantissa, exponent up to 2^53",
       [&] {
         // Shifting by 12 leaves 52 random mantissa bits, and the OR sets the exponent field of
         // 1.0, so m lies in [1, 2). Scaling by 2^-1074 then lands on a denormal, by 2^53 just
         // past the integer range.
         const double m = std::bit_cast<double>((anyBits(random) >> 12) | 0x3ff0000000000000u);
         return std::ldexp(m, exponent(random));
       }},
      {"denormals", [&] { return std::bit_cast<double>(anyBits(random) >> 12); }},
      {"short decimals", shortDecimal},
      {"fifteen-digit decimals",
       [&] {
         // At most about 9 * 10^14 in size, so it has no more than fifteen digits and converts to
         // double exactly. Adding 1 to a multiple of 50000 keeps the last digit from being zero,
         // so no digits are lost to trailing zeros.
         const auto m = static_cast<double>(coordinate(random) * 50000 + 1);
         return m / std::pow(10.0, scale(random));
       }},
      {"near powers of ten",
       [&] {
         // The remainder is cast to int before 20 is taken off; in unsigned arithmetic a small one
         // would wrap. Exponents run from -20 to 19.
         const double p = std::pow(10.0, static_cast<int>(anyBits(random) % 40) - 20);
         // Moves one double down or up from the power, then scales by 1 plus 0 to 7 times 2^-52,
         // which gives values a few steps around it.
         return std::nextafter(p, anyBits(random) % 2 ? 0.0 : 1e300) *
                (1 + static_cast<double>(anyBits(random) % 8) * 2.220446049250313e-16);
       }},
      {"differences of short decimals",
       [&] {
         // Kept in a variable because a second shortDecimal call would draw another number. Adding
         // a small step and subtracting again leaves the step with the rounding error of the sum,
         // so the result tends to need many digits.
         const double a = shortDecimal();
         return a - (a + static_cast<double>(coordinate(random) % 2000) / 1e6);
       }},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    int failures = 0;
    // Stops a family after five mismatches, so a broken writer does not flood the log with up to
    // 400000 of them.
    for (int i = 0; i < 400000 && failures < 5; ++i) {
      const double d = f.draw();
      const std::string written = Written(d), standard = Standard(d);
      if (written != standard) {
        ++failures;
        // The bit pattern in hex names the exact double, whichever of the two texts is wrong.
        ADD_FAILURE() << std::hex << std::bit_cast<uint64_t>(d) << ": " << written << " against "
                      << standard;
      }
    }
  }
}

}  // namespace
