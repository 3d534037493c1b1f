// CNkString and the text tools of NkStringUtils: cuts, searches, replacement, trimming, case,
// comparison, the formatter (also under a comma-decimal C locale), splitting, wildcard
// matching, number readers and the two path joins.
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "nkfcu/NkExports.h"
#include "nkfcu/NkString.h"
#include "nkfcu/NkStringUtils.h"
#include "nkfcu/testkit/Scoped.h"
#include "nkfcu/testkit/TempFolder.h"

namespace NS = NkStringUtils;
using nktest::ScopedAnsiCodePage;

namespace {

// Turns UTF-16 text into UTF-8, so that trace labels and failure messages show readable text.
std::string U8(std::u16string_view s) {
  return NS::ToUtf8(s);
}

// One row of the cut table. The call text labels a failure, while the lambda holds the same call
// in runnable form, so the two must be edited together.
struct CutCase {
  const char* call;
  std::function<CNkString(const CNkString&)> cut;
  std::u16string expect;
};

// The expectations assume the six-unit text "abcdef". A negative start is moved to 0 without
// shortening the count: Mid(-2, 3) gives "abc", not "a". A start at or past the end gives an empty
// string. The INT_MAX row needs an implementation that does not add start and count as ints,
// because that sum would overflow.
const CutCase kCuts[] = {
    {"Mid(-2, 3)", [](const CNkString& s) { return s.Mid(-2, 3); }, u"abc"},
    {"Mid(2)", [](const CNkString& s) { return s.Mid(2); }, u"cdef"},
    {"Mid(2, 2)", [](const CNkString& s) { return s.Mid(2, 2); }, u"cd"},
    {"Mid(4, 100)", [](const CNkString& s) { return s.Mid(4, 100); }, u"ef"},
    {"Mid(6)", [](const CNkString& s) { return s.Mid(6); }, u""},
    {"Mid(10, 2)", [](const CNkString& s) { return s.Mid(10, 2); }, u""},
    {"Mid(2, 0)", [](const CNkString& s) { return s.Mid(2, 0); }, u""},
    {"Mid(2, -1)", [](const CNkString& s) { return s.Mid(2, -1); }, u""},
    {"Mid(INT_MAX, INT_MAX)", [](const CNkString& s) { return s.Mid(INT_MAX, INT_MAX); }, u""},
    {"Left(3)", [](const CNkString& s) { return s.Left(3); }, u"abc"},
    {"Left(0)", [](const CNkString& s) { return s.Left(0); }, u""},
    {"Left(-1)", [](const CNkString& s) { return s.Left(-1); }, u""},
    {"Left(100)", [](const CNkString& s) { return s.Left(100); }, u"abcdef"},
    {"Right(2)", [](const CNkString& s) { return s.Right(2); }, u"ef"},
    {"Right(0)", [](const CNkString& s) { return s.Right(0); }, u""},
    {"Right(-3)", [](const CNkString& s) { return s.Right(-3); }, u""},
    {"Right(100)", [](const CNkString& s) { return s.Right(100); }, u"abcdef"},
};

}  // namespace

TEST(CNkString, CutsClampInsteadOfFailing) {
  const CNkString s(u"abcdef");
  for (const auto& c : kCuts) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(c.cut(s).str(), c.expect);
  }
  // An empty string has length 0, so a start of 0 is already its end.
  EXPECT_EQ(CNkString().Mid(0).str(), u"");
  EXPECT_EQ(s[0], u'a');
  // Index 6 is one past the last unit and -1 is before the first; both answer 0, so a loop may run
  // until it reads a zero unit.
  EXPECT_EQ(s[6], 0);
  EXPECT_EQ(s[-1], 0);
}

// The text has "bc" at 1 and 4. Results are positions in the whole string, not offsets from the
// start argument: Find(bc, 2) answers 4, not 2. A negative start counts as 0. From start 5 only
// "c" is left, so the two-unit needle no longer fits.
TEST(CNkString, FindAndReverseFind) {
  const CNkString s(u"abcabc");
  struct Row {
    const char* call;
    int got, expect;
  };
  // An empty needle is not found here, unlike with std::u16string::find, which would answer 0;
  // callers can treat -1 as "nothing to look for" too.
  const Row rows[] = {
      {"Find(bc)", s.Find(u"bc"), 1},
      {"Find(bc, 2)", s.Find(u"bc", 2), 4},
      {"Find(bc, -5)", s.Find(u"bc", -5), 1},
      {"Find(bc, 5)", s.Find(u"bc", 5), -1},
      {"Find(bc, 6)", s.Find(u"bc", 6), -1},
      {"Find(bc, 100)", s.Find(u"bc", 100), -1},
      {"Find(empty)", s.Find(u""), -1},
      {"Find(NULL)", s.Find(static_cast<const NkWChar*>(nullptr)), -1},
      {"Find(x)", s.Find(u"x"), -1},
      {"Find('c', 3)", s.Find(u'c', 3), 5},
      {"Find('c', -1)", s.Find(u'c', -1), 2},
      {"Find('a', 6)", s.Find(u'a', 6), -1},
      {"ReverseFind('a')", s.ReverseFind(u'a'), 3},
      {"ReverseFind('x')", s.ReverseFind(u'x'), -1},
      {"ReverseFind on empty", CNkString().ReverseFind(u'a'), -1},
  };
  // The calls already ran while the table was being built, so the label is what ties a wrong
  // number to its call.
  for (const auto& r : rows) EXPECT_EQ(r.got, r.expect) << r.call;
}

// Replace edits the string in place and returns the number of matches. A match uses up its units:
// in "aaa" the pair at 0 is taken, the single "a" left cannot match "aa", and the result is "ba"
// with a count of 1.
TEST(CNkString, ReplaceCountsNonOverlappingMatches) {
  struct Row {
    std::u16string text;
    const NkWChar* from;
    const NkWChar* to;
    int count;
    std::u16string expect;
  };
  // A null or empty search text matches nothing and leaves the string as it was, whereas a null
  // replacement works like an empty one and deletes the match, as "abc" becoming "ac" shows.
  const Row rows[] = {
      {u"aaa", u"aa", u"b", 1, u"ba"},      {u"abcabc", u"bc", u"", 2, u"aa"},
      {u"aba", u"a", u"aa", 2, u"aabaa"},  // the replacement is not searched again
      {u"中文中", u"中", u"x", 2, u"x文x"}, {u"abc", u"", u"x", 0, u"abc"},
      {u"abc", nullptr, u"x", 0, u"abc"},   {u"abc", u"b", nullptr, 1, u"ac"},
      {u"abc", u"abcd", u"x", 0, u"abc"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(U8(r.text));
    CNkString s(r.text);
    EXPECT_EQ(s.Replace(r.from, r.to), r.count);
    EXPECT_EQ(s.str(), r.expect);
  }
  CNkString s(u"a.b.c");
  EXPECT_EQ(s.Replace(u'.', u'/'), 2);
  EXPECT_EQ(s.str(), u"a/b/c");
  // The text still holds an "a", but replacing a character by itself counts as no change and
  // returns 0.
  EXPECT_EQ(s.Replace(u'a', u'a'), 0);
}

// The trims change the string they are called on, so each row gets its own copy of the text and
// the check reads that copy afterwards.
TEST(CNkString, TrimSets) {
  struct Row {
    const char* call;
    std::function<void(CNkString&)> trim;
    std::u16string text, expect;
  };
  // The string argument of TrimRight is a set of characters, not a suffix: from a/b\// it takes
  // the three trailing separators in whatever order they come and stops at "b", so the slash
  // inside stays. The one-sided trims must leave the other end alone.
  const Row rows[] = {
      {"Trim ASCII white space", [](CNkString& s) { s.Trim(); }, u"\t\r\n x y \v\f", u"x y"},
      {"Trim keeps U+3000 and U+00A0", [](CNkString& s) { s.Trim(); }, u"\u3000x\u00A0",
       u"\u3000x\u00A0"},
      {"Trim of blanks only", [](CNkString& s) { s.Trim(); }, u" \t ", u""},
      {"TrimLeft", [](CNkString& s) { s.TrimLeft(); }, u" a b ", u"a b "},
      {"TrimRight", [](CNkString& s) { s.TrimRight(); }, u" a b \n", u" a b"},
      {"Trim('x')", [](CNkString& s) { s.Trim(u'x'); }, u"xxaxx", u"a"},
      {"TrimRight('x')", [](CNkString& s) { s.TrimRight(u'x'); }, u"xxaxx", u"xxa"},
      {"TrimRight(set)", [](CNkString& s) { s.TrimRight(u"\\/"); }, u"a/b\\//", u"a/b"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.call);
    CNkString s(r.text);
    r.trim(s);
    EXPECT_EQ(s.str(), r.expect);
  }
}

// The text mixes both cases with a Chinese character and an accented letter. Only A to Z and a to
// z may change, which keeps the result independent of locale tables.
TEST(CNkString, CaseFoldingIsAsciiOnly) {
  CNkString s(u"AbC中Äz");
  // Each conversion works on a temporary copy, so the upper-case check starts from the same mixed
  // text.
  EXPECT_EQ(CNkString(s).MakeLower().str(), u"abc中Äz");
  EXPECT_EQ(CNkString(s).MakeUpper().str(), u"ABC中ÄZ");
}

TEST(CNkString, CompareByUnitsAndNoCase) {
  struct Row {
    std::u16string a;
    const NkWChar* b;
    int compare, noCase;  // signs
  };
  // Without case, both sides are folded to lower case: "_" is 0x5F, above "A" at 0x41 but below
  // "a" at 0x61, so the sign flips from 1 to -1. The emoji row sorts below U+FFFF because its
  // first unit is the surrogate 0xD83D, although its code point is larger.
  const Row rows[] = {
      {u"a", u"b", -1, -1},
      {u"b", u"a", 1, 1},
      {u"abc", u"abc", 0, 0},
      {u"a", u"ab", -1, -1},
      {u"", nullptr, 0, 0},
      {u"ABC", u"abc", -1, 0},
      {u"_", u"A", 1, -1},  // folding goes to lower case, as _wcsicmp does
      {u"Ä", u"ä", -1, -1},
      {u"\uFF21", u"a", 1, 1},  // by code units, not by any collation
      {u"\U0001F600", u"\uFFFF", -1, -1},
  };
  // Reduces a result to -1, 0 or 1, since the tests fix the sign of a comparison and not its size.
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const auto& r : rows) {
    SCOPED_TRACE(U8(r.a));
    CNkString s(r.a);
    EXPECT_EQ(sign(s.Compare(r.b)), r.compare);
    EXPECT_EQ(sign(s.CompareNoCase(r.b)), r.noCase);
  }
  // The map orders its keys case-sensitively by code unit, so "B" (0x42) comes before "a" (0x61),
  // and "b" and "B" stay two separate keys.
  std::map<CNkString, int> ordered{
      {CNkString(u"b"), 2}, {CNkString(u"B"), 1}, {CNkString(u"a"), 3}};
  std::vector<std::u16string> keys;
  for (const auto& [k, v] : ordered) keys.push_back(k.str());
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"B", u"a", u"b"}));
}

// Narrow text enters through a function that names its encoding. The UTF-8 pair is checked without
// setting a page; the ANSI functions are checked under two pages below. Null input gives an empty
// string.
TEST(CNkString, NarrowTextSaysItsEncoding) {
  EXPECT_TRUE(CNkString(static_cast<const NkWChar*>(nullptr)).IsEmpty());
  EXPECT_TRUE(CNkString::FromAnsi(nullptr).IsEmpty());
  EXPECT_EQ(CNkString::FromUtf8("路径").str(), u"路径");
  EXPECT_EQ(CNkString(u"路径").ToUtf8(), "路径");
  // The same two characters take six bytes under page 65001 and four under 936, so a conversion
  // that ignored the page would fail in one of the passes.
  for (int page : {65001, 936}) {
    ScopedAnsiCodePage scoped(page);
    SCOPED_TRACE(page);
    const std::string ansi = page == 936 ? "\xC2\xB7\xBE\xB6" : "路径";
    EXPECT_EQ(CNkString::FromAnsi(ansi.c_str()).str(), u"路径");
    EXPECT_EQ(CNkString(u"路径").ToAnsi(), ansi);
    char* copy = CNkString(u"路径").AllocANSIString();
    // The check must stop the test here, because building a std::string from a null pointer is
    // undefined.
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(copy), ansi);
    // The caller owns the buffer from AllocANSIString and gives it back through nkFreeMem, after
    // its last use.
    nkFreeMem(copy);
  }
}

// ---- Format -------------------------------------------------------------------------------

namespace {

// The formatting call is kept as a lambda, so it runs when a checker calls make, under the C
// locale in force at that moment.
struct FormatCase {
  std::u16string expect;
  std::function<CNkString()> make;
};

// The table is shared by the ordinary test and the locale test. Besides the standard conversions
// it fixes the odd formats: an unknown conversion, a lone % at the end and %n come out as plain
// text, so %n takes no argument and stores nothing.
std::vector<FormatCase> FormatCases() {
  // The infinity row captures these by value because its lambda outlives this function; a capture
  // by reference would dangle.
  const double inf = HUGE_VAL, nan = std::nan("");
  return {
      {u"42|-7|3000000000", [] { return CNkString::Formatted(u"%d|%i|%u", 42, -7, 3000000000u); }},
      {u"   42|42   |00042|+42| 42|+42  |-0042",
       [] {
         // The sign counts towards the width: -42 under %05d is "-0042", five characters in total,
         // with the zeros after the sign.
         return CNkString::Formatted(u"%5d|%-5d|%05d|%+d|% d|%-+5d|%05d", 42, 42, 42, 42, 42, 42,
                                     -42);
       }},
      {u"007||  -007|0",
       [] { return CNkString::Formatted(u"%.3d|%.0d|%6.3d|%#.0o", 7, 0, -7, 0); }},
      {u"ff|FF|0xff|0XFF|10|010|0|   0x1f",
       [] {
         // The # flag adds no prefix to a zero, so %#x of 0 prints "0". A prefix does count
         // towards the width: "0x1f" under %#7x gets three blanks.
         return CNkString::Formatted(u"%x|%X|%#x|%#X|%o|%#o|%#x|%#7x", 255, 255, 255, 255, 8, 8, 0,
                                     31);
       }},
      {u"44|4464|1", [] { return CNkString::Formatted(u"%hhd|%hd|%hu", 300, 70000, 65537); }},
      {u"-5|-9000000000|12|-1|3|-9223372036854775808|18446744073709551615|ffffffffff",
       [] {
         // %I64d, %I64u and %I64x are the Microsoft spellings for 64-bit integers and must work
         // beside the standard prefixes. The extreme values show that no digit is lost to a 32-bit
         // step.
         return CNkString::Formatted(u"%ld|%lld|%zu|%jd|%td|%I64d|%I64u|%I64x", -5L, -9000000000LL,
                                     size_t{12}, intmax_t{-1}, ptrdiff_t{3}, INT64_MIN, UINT64_MAX,
                                     uint64_t{0xFFFFFFFFFF});
       }},
      {u"   7|7   |3.14|7   |1.500000",
       [] {
         // A star takes its number from the arguments, before the value. A width of -4 means
         // left-aligned in 4, giving "7   ", and a precision of -1 counts as none given, so 1.5
         // prints with the default six decimals.
         return CNkString::Formatted(u"%*d|%-*d|%.*f|%*d|%.*f", 4, 7, 4, 7, 2, 3.14159, -4, 7, -1,
                                     1.5);
       }},
      {u"3.141590|2.67|2|2.|    -3.142|3.142     |-00003.142|+1.0|-0.000000",
       [] {
         // Rounding follows the exact binary value: the double nearest to 2.675 lies slightly
         // below it and gives 2.67, while 2.5 is an exact tie and goes to the even 2. Negative
         // zero keeps its sign.
         return CNkString::Formatted(u"%f|%.2f|%.0f|%#.0f|%10.3f|%-10.3f|%010.3f|%+.1f|%f", 3.14159,
                                     2.675, 2.5, 2.5, -3.14159, 3.14159, -3.14159, 1.0, -0.0);
       }},
      {u"1.234568e+04|1.230000E-04|0.00e+00|-1.000000e-300|1.e+00",
       [] {
         return CNkString::Formatted(u"%e|%E|%.2e|%e|%#.0e", 12345.678, 0.000123, 0.0, -1e-300,
                                     1.0);
       }},
      {u"0.0001|1e-05|123456|1.23457e+06|1E-10|100|1.00000|3.14|0|1e+100",
       [] {
         // %g changes to exponent form when the decimal exponent is below -4 or reaches the
         // precision, 6 by default: 0.0001 stays fixed, 0.00001 becomes 1e-05 and 1234567 becomes
         // 1.23457e+06. The # flag keeps the trailing zeros.
         return CNkString::Formatted(u"%g|%g|%g|%g|%G|%g|%#g|%.3g|%g|%g", 0.0001, 0.00001, 123456.0,
                                     1234567.0, 1e-10, 100.0, 1.0, 3.14159, 0.0, 1e100);
       }},
      {u"inf|INF|-inf|nan|  inf|inf   |+inf|  inf",
       [=] {
         // Zero padding does not apply to infinity, so %05f pads "inf" with blanks.
         return CNkString::Formatted(u"%f|%F|%e|%g|%5.1f|%-6f|%+f|%05f", inf, inf, -inf, nan, inf,
                                     inf, inf, inf);
       }},
      {u"中|  a|b  |", [] { return CNkString::Formatted(u"%c|%3c|%-3c|", u'中', u'a', u'b'); }},
      {u"ab|cd|   ef|gh   |中文|(null)|(n",
       [] {
         // A precision limits the units taken from a string, and it also cuts the "(null)" shown
         // for a null pointer, down to "(n" for 2.
         return CNkString::Formatted(u"%s|%ls|%5s|%-5s|%.2s|%s|%.2s", u"ab", u"cd", u"ef", u"gh",
                                     u"中文字", static_cast<const NkWChar*>(nullptr),
                                     static_cast<const NkWChar*>(nullptr));
       }},
      {u"%|%n|%q|%", [] { return CNkString::Formatted(u"%%|%n|%q|%"); }},
      {u"x%ly", [] { return CNkString::Formatted(u"x%ly"); }},
      {u"0000000000001234|(null)",
       [] {
         // %p prints 16 digits padded with zeros and no 0x prefix; a null narrow string shows the
         // same "(null)" as a wide one.
         return CNkString::Formatted(u"%p|%hs", reinterpret_cast<void*>(0x1234),
                                     static_cast<const char*>(nullptr));
       }},
      {u"路径3|ab", [] { return CNkString::Formatted("路径%d|%s", 3, u"ab"); }},
      {u"", [] { return CNkString::Formatted(static_cast<const NkWChar*>(nullptr)); }},
  };
}

// Empty when every row matches, else the rows that differ.
std::string FormatMismatches() {
  // Differences are gathered as text instead of being raised with EXPECT, because the locale test
  // runs this in a child process, which reports through its exit code and stderr.
  std::string out;
  for (const auto& c : FormatCases()) {
    CNkString got = c.make();
    if (got.str() != c.expect)
      out += "got \"" + got.ToUtf8() + "\", want \"" + U8(c.expect) + "\"\n";
  }
  return out;
}

}  // namespace

TEST(CNkStringFormat, Conversions) {
  for (const auto& c : FormatCases()) EXPECT_EQ(U8(c.make().str()), U8(c.expect));
  CNkString s(u"old");
  s.Format(u"%d-%s", 5, u"x");
  EXPECT_EQ(s.str(), u"5-x");
  // A narrow format string is accepted too. The value 0.25 is an exact tie between 0.2 and 0.3 and
  // rounds to the even digit.
  s.Format("%.1f", 0.25);
  EXPECT_EQ(s.str(), u"0.2");
}

// %hs and %S take narrow text and decode it by the current ANSI page, so the bytes must be chosen
// to suit the page of each pass.
TEST(CNkStringFormat, AnsiArgumentsFollowThePage) {
  for (int page : {65001, 936}) {
    ScopedAnsiCodePage scoped(page);
    SCOPED_TRACE(page);
    const char* ansi = page == 936 ? "\xCA\xFD\xBE\xDD" : "数据";
    // The width counts decoded units, not bytes: the two characters get two blanks under %4hs,
    // although they take four or six bytes in the argument.
    EXPECT_EQ(CNkString::Formatted(u"获取数据库数据错误,%hs|%S|%4hs", ansi, ansi, ansi).str(),
              u"获取数据库数据错误,数据|数据|  数据");
  }
}

// Builds a comma-decimal locale in a temporary folder (no root needed) and runs the table in a
// child process that switches the C locale to it.
TEST(CNkStringFormat, IndependentOfTheCLocale) {
  // The folder holds the compiled locale and has to exist until the child process has loaded it.
  nktest::TempFolder folder;
  // A single-byte character map builds in a fraction of the time of UTF-8; only LC_NUMERIC counts.
  std::string cmd =
      "localedef -i de_DE -f ISO-8859-1 '" + (folder / "de_DE").string() + "' >/dev/null 2>&1";
  // A system without the tool or the locale source skips the test instead of failing it.
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE here";
  std::string locpath = folder.Path().string();
  // In this style the child starts the test program afresh and runs this test again up to
  // EXPECT_EXIT, so the steps above also run in the child. It avoids continuing from a bare fork
  // when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("LOCPATH", locpath.c_str(), 1);
        if (!std::setlocale(LC_ALL, "de_DE")) {
          std::fprintf(stderr, "setlocale failed\n");
          // The exit codes tell the causes apart: 2 when the locale did not load, 3 when it loaded
          // without a decimal comma, 1 when rows differ. _Exit ends the child at once, without
          // running destructors or exit handlers.
          std::_Exit(2);
        }
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        if (std::string(probe) != "1,5") {
          // The C library itself must print the comma first; otherwise a clean table would prove
          // nothing about independence from the locale.
          std::fprintf(stderr, "locale not in effect: %s\n", probe);
          std::_Exit(3);
        }
        std::string bad = FormatMismatches();
        std::fprintf(stderr, "%s", bad.c_str());
        std::_Exit(bad.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// ---- NkStringUtils text tools -------------------------------------------------------------

namespace {

// Copies the split result into a vector and frees the array. A null array and an array without
// parts both give an empty vector, so isNull reports which of the two it was.
std::vector<std::u16string> Split(const NkWChar* text, const NkWChar* seps, bool* isNull) {
  // Starts at -1 so that the check for 0 on the null path proves that the function wrote the
  // count.
  int count = -1;
  NkWChar** arr = nkSplitStr(text, seps, &count);
  *isNull = arr == nullptr;
  std::vector<std::u16string> parts;
  if (arr) {
    for (int i = 0; i < count; ++i) parts.emplace_back(arr[i]);
    EXPECT_EQ(arr[count], nullptr) << "the array ends with NULL";
  } else {
    EXPECT_EQ(count, 0);
  }
  // Runs on both paths, after the parts have been copied; a null array with count 0 is accepted.
  nkFreeStrArr(arr, count);
  return parts;
}

}  // namespace

TEST(StringUtils, SplitStrDropsEmptyParts) {
  using V = std::vector<std::u16string>;
  struct Row {
    const NkWChar* text;
    const NkWChar* seps;
    V parts;
  };
  // Each character of seps separates on its own, and runs of separators leave no empty part. Empty
  // separators return the whole text as one part. Empty text, or text made of separators only,
  // gives a real array that holds just the closing NULL.
  const Row rows[] = {
      {u"a,b,,c", u",", V{u"a", u"b", u"c"}},
      {u"\\a\\\\b\\", u"\\", V{u"a", u"b"}},
      {u"a/b\\c", u"\\/", V{u"a", u"b", u"c"}},
      {u"中,文", u",", V{u"中", u"文"}},
      {u"abc", u"", V{u"abc"}},
      {u"", u",", V{}},
      {u",,,", u",", V{}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(U8(r.text));
    bool isNull = true;
    EXPECT_EQ(Split(r.text, r.seps, &isNull), r.parts);
    EXPECT_FALSE(isNull);
  }
  bool isNull = false;
  EXPECT_TRUE(Split(nullptr, u",", &isNull).empty());
  EXPECT_TRUE(isNull);
  EXPECT_TRUE(Split(u"a", nullptr, &isNull).empty());
  EXPECT_TRUE(isNull);
  // Without a place to store the count, the call answers null instead of an array whose length
  // would be lost.
  EXPECT_EQ(nkSplitStr(u"a,b", u",", nullptr), nullptr);
  // The count says 3, but a null array must be ignored before an element is read.
  nkFreeStrArr(nullptr, 3);

  int count = 0;
  NkWChar** arr = NS::SplitStr(u"x;y", u";", &count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(std::u16string(arr[1]), u"y");
  NS::FreeStrArr(arr, count);
}

// The pattern has to cover the whole text. In "*ab" against "xaab" the star first tries the "a" at
// 1, fails on the next unit, and must then move on to 2. The row with seven stars fails only at
// the missing "b"; a matcher that tried each split of the run of "a" would take far too long on
// it.
TEST(StringUtils, StrIsMatching) {
  struct Row {
    const NkWChar* pattern;
    const NkWChar* text;
    bool caseSensitive, match;
  };
  const Row rows[] = {
      {u"*", u"", true, true},
      {u"*", u"abc", true, true},
      {u"", u"", true, true},
      {u"", u"a", true, false},
      {u"a*", u"abc", true, true},
      {u"*c", u"abc", true, true},
      {u"a?c", u"abc", true, true},
      {u"a?c", u"ac", true, false},
      {u"?", u"中", true, true},
      {u"?", u"\U0001F600", true, true},  // one code point, two units
      {u"??", u"\U0001F600", true, false},
      {u"*.json", u"A.JSON", true, false},
      {u"*.json", u"A.JSON", false, true},
      {u"ABC", u"abc", false, true},
      {u"a*b*c", u"aXbYc", true, true},
      {u"a*b*c", u"aXbY", true, false},
      {u"*a", u"aaab", true, false},
      {u"*ab", u"xaab", true, true},
      {u"中*", u"中文", true, true},
      {u"[a]", u"a", true, false},  // no classes, no escapes
      {u"a*a*a*a*a*a*a*b", u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", true, false},
      {nullptr, u"a", true, false},
      {u"a", nullptr, true, false},
  };
  for (const auto& r : rows) {
    // Null is replaced by a label first, since a string view cannot be built from a null pointer.
    SCOPED_TRACE(U8(r.pattern ? r.pattern : u"(null)") + " ~ " + U8(r.text ? r.text : u"(null)"));
    EXPECT_EQ(NS::StrIsMatching(r.pattern, r.text, r.caseSensitive), r.match);
  }
}

TEST(StringUtils, WToFReadsOnlyDecimalNumbers) {
  struct Row {
    const NkWChar* text;
    double value;
  };
  // The reader takes the longest valid number at the front and ignores the rest: "1e+" has no
  // exponent digits and counts as 1, and "0x1A" stops after the 0. Words such as "nan" and "inf"
  // hold no digits and give 0.
  const Row rows[] = {
      {u"3.5", 3.5},
      {u"  -2.5e3xyz", -2500},
      {u"+.5", 0.5},
      {u"5.", 5},
      {u"1e", 1},
      {u"1e+", 1},
      {u"\t\n7", 7},
      {u"1,5", 1},  // never the C locale's decimal comma
      {u"120.123456789012", 120.123456789012},
      {u"4.9e-324", 4.9e-324},
      {u"1e-400", 0},
      {u"abc", 0},
      {u"", 0},
      {u".", 0},
      {u"nan", 0},
      {u"inf", 0},
      {u"0x1A", 0},
      {u"\uFF11", 0},  // full-width digit
      {nullptr, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(U8(r.text ? r.text : u"(null)"));
    // The comparison is exact on purpose: the nearest double is expected, down to the smallest
    // one, 4.9e-324.
    EXPECT_EQ(NS::WToF(r.text), r.value);
  }
  // Values outside the range of double end differently by direction: too large gives infinity with
  // the sign of the text, while too small, like 1e-407 in the last line, gives 0.
  EXPECT_EQ(NS::WToF(u"1e400"), HUGE_VAL);
  EXPECT_EQ(NS::WToF(u"-1e400"), -HUGE_VAL);
  EXPECT_EQ(NS::WToF(u"0.0000001e-400"), 0.0);
}

TEST(StringUtils, WToLClampsTo32Bits) {
  struct Row {
    const NkWChar* text;
    int32_t value;
  };
  // A fraction is cut off, not rounded, so "3.9" gives 3, and a sign must touch its digits, so "-
  // 5" gives 0. The 23-digit row exceeds 64 bits as well, so clamping has to work even where a
  // 64-bit total would overflow.
  const Row rows[] = {
      {u"42", 42},
      {u" -17abc", -17},
      {u"+5", 5},
      {u"3.9", 3},
      {u"2147483647", INT32_MAX},
      {u"2147483648", INT32_MAX},
      {u"-2147483648", INT32_MIN},
      {u"-2147483649", INT32_MIN},
      {u"99999999999999999999999", INT32_MAX},
      {u"- 5", 0},
      {u"abc", 0},
      {u"", 0},
      {nullptr, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(U8(r.text ? r.text : u"(null)"));
    EXPECT_EQ(NS::WToL(r.text), r.value);
  }
}

namespace {

// Calls either join function, copies the result and frees the returned buffer. A null result
// becomes nullopt, which keeps a refusal distinct from an empty path.
std::optional<std::u16string> Joined(NkWChar* (*join)(const NkWChar*, const NkWChar*),
                                     const NkWChar* folder, const NkWChar* name) {
  NkWChar* p = join(folder, name);
  if (!p) return std::nullopt;
  std::u16string s(p);
  nkFreeMem(p);
  return s;
}

// Each input pair carries two expectations: plain for nkUnionPath and confined for nkUnionPathEx,
// where nullopt stands for a refused name.
struct JoinCase {
  const NkWChar* folder;
  const NkWChar* name;
  std::optional<std::u16string> plain, confined;
};

// The plain join turns backslashes into slashes and leaves one slash at the seam, but keeps "."
// and ".." as they are. The confined join resolves them and refuses a name that climbs above the
// folder: x/../y goes one level down, back to 0 and down again, while x/../../y would reach -1. It
// also refuses a name that begins with a separator or a drive.
const JoinCase kJoins[] = {
    {u"a", u"b", u"a/b", u"a/b"},
    {u"a/", u"b", u"a/b", u"a/b"},
    {u"a\\", u"\\b", u"a/b", std::nullopt},
    {u"a//", u"//b", u"a/b", std::nullopt},
    {u"", u"b\\c", u"b/c", u"b/c"},
    {u"/", u"x", u"/x", u"/x"},
    {u"C:\\data", u"x\\y", u"C:/data/x/y", u"C:/data/x/y"},
    {u"/srv/d", u"", u"/srv/d/", u"/srv/d/"},
    {u"/srv/d", u"./x/./y", u"/srv/d/./x/./y", u"/srv/d/x/y"},
    {u"/srv/d", u"x//y", u"/srv/d/x//y", u"/srv/d/x/y"},
    {u"/srv/d", u"x/../y", u"/srv/d/x/../y", u"/srv/d/y"},
    {u"/srv/d", u"x/..", u"/srv/d/x/..", u"/srv/d/"},
    {u"/srv/d", u"...", u"/srv/d/...", u"/srv/d/..."},
    {u"/srv/d", u"..", u"/srv/d/..", std::nullopt},
    {u"/srv/d", u"x/../../y", u"/srv/d/x/../../y", std::nullopt},
    {u"/srv/d", u"a\\..\\..\\b", u"/srv/d/a/../../b", std::nullopt},
    {u"/srv/d", u"/etc/passwd", u"/srv/d/etc/passwd", std::nullopt},
    {u"/srv/d", u"\\etc", u"/srv/d/etc", std::nullopt},
    {u"/srv/d", u"\\\\?\\C:\\x", u"/srv/d/?/C:/x", std::nullopt},
    {u"/srv/d", u"C:x", u"/srv/d/C:x", std::nullopt},
    {u"/srv/d", u"c:\\x", u"/srv/d/c:/x", std::nullopt},
    {u"/srv/d", u"a/C:x", u"/srv/d/a/C:x", u"/srv/d/a/C:x"},  // only a leading drive means one
    {u"", u"../x", u"../x", std::nullopt},
    {u"/srv/d/", u"中文/a.json", u"/srv/d/中文/a.json", u"/srv/d/中文/a.json"},
};

}  // namespace

TEST(UnionPath, PlainAndConfinedJoins) {
  for (const auto& c : kJoins) {
    SCOPED_TRACE(U8(c.folder) + " + " + U8(c.name));
    EXPECT_EQ(Joined(nkUnionPath, c.folder, c.name), c.plain);
    EXPECT_EQ(Joined(nkUnionPathEx, c.folder, c.name), c.confined);
  }
  for (auto join : {nkUnionPath, nkUnionPathEx}) {
    EXPECT_EQ(join(nullptr, u"x"), nullptr);
    EXPECT_EQ(join(u"/a", nullptr), nullptr);
  }
  // The explicit length keeps the zero unit inside the string; without it the name would end at
  // "a" and the refusal would go untested.
  EXPECT_EQ(NkUnionPathEx(u"/srv", std::u16string(u"a\0b", 3)), std::nullopt);
  EXPECT_EQ(NkUnionPath(u"/srv", u"a"), u"/srv/a");
}
