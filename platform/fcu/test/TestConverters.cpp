// Code-page conversions: the measuring converters, their std::string forms, character lengths
// and cuts in the ANSI page. The binary runs twice, with NORKA_CODEPAGE unset and set to 936;
// tables pin the page they need, so both runs also prove that a page switch takes effect.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "nkfcu/NkStringUtils.h"
#include "nkfcu/testkit/Scoped.h"

namespace NS = NkStringUtils;
using nktest::ScopedAnsiCodePage;

namespace {

// Tables of byte texts and UTF-16 texts drive the converters in both directions. Rows of the
// conversion tables go through the string forms and then through CheckMeasuringContract, which
// tries the pointer-and-size forms with several buffer sizes. Tests that depend on the ANSI page
// pin it with a ScopedAnsiCodePage held for the enclosing scope, and the UTF-8 tables are used
// again for page 65001. FollowsTheEnvironment pins nothing, so it needs the page as the process
// started with it. The tables for character lengths and cuts carry one expected value per page.
constexpr int kUtf8 = 65001;
constexpr int kGbk = 936;
// The replacement character, expected wherever the input bytes cannot be decoded.
constexpr char16_t kR = 0xFFFD;

// Makes unreadable texts visible in failure messages. The unsigned loop variable keeps bytes from
// 0x80 up at two digits, which with the space and the NUL fill the 4-byte buffer.
std::string Hex(std::string_view s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

std::string Hex(std::u16string_view s) {
  std::string out;
  char buf[8];
  for (char16_t c : s) {
    std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

// The texts are also passed as c_str(), so a row must not contain an inner NUL.
struct WideningCase {
  const char* note;
  std::string bytes;
  std::u16string text;
};

// A separate table from the widening one because replacement works one way: a lone surrogate
// becomes valid UTF-8 that does not convert back to it.
struct NarrowingCase {
  const char* note;
  std::u16string text;
  std::string bytes;
};

// One U+FFFD stands for the longest prefix that could still have become a character. F0 9F 98
// before "x" is such a prefix and gives one; in E0 80 AF the 80 can't follow E0, so each byte
// gives its own. Literals are split before "a" because a hex escape would swallow that letter as
// another digit.
const WideningCase kUtf8ToUtf16[] = {
    {"ascii", "abc", u"abc"},
    {"empty", "", u""},
    {"cjk", "中文", u"中文"},
    {"pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
    {"ascii run across the 8-byte step", "abcdefghi中jklmnopqrstu", u"abcdefghi中jklmnopqrstu"},
    {"overlong two-byte lead", "\xC0\xAF", {kR, kR}},
    {"overlong three-byte form", "\xE0\x80\xAF", {kR, kR, kR}},
    {"encoded surrogate", "\xED\xA0\x80", {kR, kR, kR}},
    {"above U+10FFFF", "\xF4\x90\x80\x80", {kR, kR, kR, kR}},
    {"truncated at the end", "\xE4\xB8", {kR}},
    {"truncated before ascii",
     "\xE4\xB8"
     "a",
     {kR, u'a'}},
    {"truncated four-byte form", "\xF0\x9F\x98x", {kR, u'x'}},
    {"lone continuation", "\x80", {kR}},
    {"bytes never used", "\xFE\xFF", {kR, kR}},
    // The example of maximal subparts in the Unicode standard, chapter 3.
    {"mixed",
     "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     {u'a', kR, kR, kR, u'b', kR, u'c', kR, kR, u'd'}},
};

// Each unpaired surrogate becomes its own EF BF BD, so a pair in the wrong order yields two. The
// five letters before the wide character leave one over after a step of four units.
const NarrowingCase kUtf16ToUtf8[] = {
    {"ascii", u"abc", "abc"},
    {"empty", u"", ""},
    {"cjk", u"中文", "中文"},
    {"two-byte form", u"\u00E9", "\xC3\xA9"},
    {"pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
    {"ascii run across the 4-unit step", u"abcde中fghij", "abcde中fghij"},
    {"lone high surrogate", {0xD800}, "\xEF\xBF\xBD"},
    {"lone low surrogate",
     {0xDC00, u'a'},
     "\xEF\xBF\xBD"
     "a"},
    {"high surrogate before ascii",
     {0xD83D, u'a'},
     "\xEF\xBF\xBD"
     "a"},
    {"pair in the wrong order", {0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
};

// Whether the byte after a lead is consumed depends on its range: "1" (0x31) lies below the trail
// bytes, which start at 0x40, and survives, while "a" (0x61) is a trail byte and joins the pair. A
// pair in range but without a mapping is consumed whole and gives one U+FFFD.
const WideningCase kGbkToUtf16[] = {
    {"ascii", "abc", u"abc"},
    {"cjk", "\xD6\xD0\xCE\xC4", u"中文"},
    {"euro at 0x80", "\x80", u"\u20AC"},
    {"ideographic space", "\xA1\xA1", u"\u3000"},
    {"unmapped pair", "\xA1\x40", {kR}},
    {"lead before a digit keeps the digit",
     "\x81"
     "1",
     {kR, u'1'}},
    // printf '\x81a' | iconv -f GBK -t UTF-16BE | xxd
    {"ascii letters are trail bytes",
     "\x81"
     "a",
     {u'\u4E64'}},
    {"lead before 0x7F", "\x81\x7F", {kR, 0x7F}},
    {"lead at the end", "a\xD6", {u'a', kR}},
    {"0xFF", "\xFF", {kR}},
};

// What the page lacks becomes "?", one per character and not per UTF-16 unit.
const NarrowingCase kUtf16ToGbk[] = {
    {"ascii", u"abc", "abc"},
    {"cjk", u"中文", "\xD6\xD0\xCE\xC4"},
    {"euro", u"\u20AC", "\x80"},
    {"latin in the pinyin block", u"\u00E9", "\xA8\xA6"},
    {"no mapping", u"\u0E01x", "?x"},
    {"a pair is one question mark", u"\xD83D\xDE00", "?"},
    {"lone surrogate", {0xD800, u'a'}, "?a"},
};

// The measuring contract, checked on each row of a table: the NULL-target call counts the NUL;
// an exact buffer is filled and ended; one unit less fails with an empty text; a large buffer
// (the one-pass path) gives the same.
template <class Src, class Dst, class Fn>
void CheckMeasuringContract(const Src* src, const std::basic_string<Dst>& expected, Fn convert) {
  // Sizes are in target units and include the NUL: "abc" needs 4.
  const int need = static_cast<int>(expected.size()) + 1;
  EXPECT_EQ(convert(src, nullptr, 0), need);
  EXPECT_EQ(convert(src, nullptr, 1000), need) << "a NULL target only measures";

  // The filler 0x7E differs from the NUL, so a cell the converter left alone can be recognised.
  std::vector<Dst> exact(static_cast<size_t>(need), Dst(0x7E));
  ASSERT_EQ(convert(src, exact.data(), need), need);
  EXPECT_EQ(std::basic_string<Dst>(exact.data(), expected.size()), expected);
  EXPECT_EQ(exact.back(), Dst(0));

  std::vector<Dst> large(static_cast<size_t>(need) * 4 + 8, Dst(0x7E));
  ASSERT_EQ(convert(src, large.data(), static_cast<int>(large.size())), need);
  EXPECT_EQ(std::basic_string<Dst>(large.data(), expected.size()), expected);
  EXPECT_EQ(large[expected.size()], Dst(0));
  EXPECT_EQ(large[expected.size() + 1], Dst(0x7E)) << "nothing written past the NUL";

  // The converter is told need - 1 while the vector has need cells, so the last one reveals an
  // overrun. For an empty text the size told is 0 and the canary is the only cell, which is why
  // the check of the first cell is conditional.
  std::vector<Dst> shorter(static_cast<size_t>(need - 1) + 1, Dst(0x7E));  // +1: a canary
  EXPECT_EQ(convert(src, shorter.data(), need - 1), 0);
  if (need - 1 > 0) {
    EXPECT_EQ(shorter[0], Dst(0)) << "a failed conversion leaves an empty text";
  }
  EXPECT_EQ(shorter.back(), Dst(0x7E)) << "nothing written past the given size";
}

}  // namespace

TEST(Converters, Utf8ToUtf16) {
  for (const auto& c : kUtf8ToUtf16) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(NS::FromUtf8(c.bytes), c.text) << Hex(NS::FromUtf8(c.bytes));
    // The lambda picks one overload; the bare name of an overloaded function could not be deduced
    // as a template argument.
    CheckMeasuringContract(c.bytes.c_str(), c.text, [](const char* s, NkWChar* d, int n) {
      return NS::UTF82Unicode(s, d, n);
    });
    // The same rows through the overload with a byte count. The count leaves out the source's NUL,
    // yet the answer still includes the one written to the target.
    const int bytes = static_cast<int>(c.bytes.size());
    CheckMeasuringContract(c.bytes.c_str(), c.text, [bytes](const char* s, NkWChar* d, int n) {
      return NS::UTF82Unicode(s, bytes, d, n);
    });
  }
}

TEST(Converters, Utf16ToUtf8) {
  for (const auto& c : kUtf16ToUtf8) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(NS::ToUtf8(c.text), c.bytes) << Hex(NS::ToUtf8(c.text));
    CheckMeasuringContract(c.text.c_str(), c.bytes, [](const NkWChar* s, char* d, int n) {
      return NS::Unicode2UTF8(s, d, n);
    });
  }
}

TEST(Converters, Utf8WithByteCountKeepsInnerNulAndStopsAtTheCount) {
  const char text[] = "a\0b\xE4\xB8\xAD";
  // The count of 6 covers a, the NUL, b and the three bytes of the last character, but not the
  // literal's own terminator.
  EXPECT_EQ(NS::UTF82Unicode(text, 6, nullptr, 0), 5);  // a, NUL, b, 中 + the final NUL
  NkWChar out[5];
  ASSERT_EQ(NS::UTF82Unicode(text, 6, out, 5), 5);
  // The explicit length is needed on both sides, or the comparison would end at the inner NUL.
  EXPECT_EQ(std::u16string(out, 4), std::u16string(u"a\0b中", 4));
  // A count that ends inside a character cuts it into one U+FFFD.
  ASSERT_EQ(NS::UTF82Unicode(text + 3, 2, out, 5), 2);
  EXPECT_EQ(out[0], kR);
  // An empty source still needs room for the NUL, so the answer is 1, unlike the 0 for a null
  // source.
  EXPECT_EQ(NS::UTF82Unicode(text, 0, nullptr, 0), 1);
}

TEST(Converters, NullSourceAnswersZeroAndLeavesTheTarget) {
  // The "x" serves as a marker: had a converter written even an empty text, the first cell would
  // be 0.
  NkWChar w[4] = {u'x', 0, 0, 0};
  char b[4] = {'x', 0, 0, 0};
  EXPECT_EQ(NS::UTF82Unicode(nullptr, w, 4), 0);
  EXPECT_EQ(NS::UTF82Unicode(nullptr, 3, w, 4), 0);
  EXPECT_EQ(NS::Ansi2Unicode(nullptr, w, 4), 0);
  EXPECT_EQ(NS::Unicode2UTF8(nullptr, b, 4), 0);
  EXPECT_EQ(NS::Unicode2Ansi(nullptr, nullptr, 0), 0);
  EXPECT_EQ(w[0], u'x');
  EXPECT_EQ(b[0], 'x');
}

TEST(Converters, AnsiIsUtf8InTheUtf8Page) {
  // The same tables as for the UTF-8 converters, so in this page both families must agree on
  // malformed input too.
  ScopedAnsiCodePage page(kUtf8);
  for (const auto& c : kUtf8ToUtf16) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(NS::FromAnsi(c.bytes), c.text);
    CheckMeasuringContract(c.bytes.c_str(), c.text, [](const char* s, NkWChar* d, int n) {
      return NS::Ansi2Unicode(s, d, n);
    });
  }
  for (const auto& c : kUtf16ToUtf8) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(NS::ToAnsi(c.text), c.bytes);
    CheckMeasuringContract(c.text.c_str(), c.bytes, [](const NkWChar* s, char* d, int n) {
      return NS::Unicode2Ansi(s, d, n);
    });
  }
}

TEST(Converters, AnsiIsGbkInPage936) {
  ScopedAnsiCodePage page(kGbk);
  for (const auto& c : kGbkToUtf16) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(NS::FromAnsi(c.bytes), c.text) << Hex(NS::FromAnsi(c.bytes));
    CheckMeasuringContract(c.bytes.c_str(), c.text, [](const char* s, NkWChar* d, int n) {
      return NS::Ansi2Unicode(s, d, n);
    });
  }
  for (const auto& c : kUtf16ToGbk) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(NS::ToAnsi(c.text), c.bytes) << Hex(NS::ToAnsi(c.text));
    CheckMeasuringContract(c.text.c_str(), c.bytes, [](const NkWChar* s, char* d, int n) {
      return NS::Unicode2Ansi(s, d, n);
    });
  }
  // The UTF-8 converters never follow the page.
  EXPECT_EQ(NS::ToUtf8(u"中文"), "中文");
  // Two characters and the NUL, although page 936 is still pinned.
  EXPECT_EQ(NS::UTF82Unicode("中文", nullptr, 0), 3);
}

TEST(Converters, GbkRoundTripsEveryMappedCharacter) {
  ScopedAnsiCodePage page(kGbk);
  int mapped = 0;
  // 0x80 and 0xFF are left out of the leads because they stand alone in this page, as the table
  // above shows.
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      const char bytes[] = {static_cast<char>(lead), static_cast<char>(trail), 0};
      std::u16string wide = NS::FromAnsi(bytes);
      // 0x7F lies inside the trail range but is no trail byte: the lead becomes U+FFFD and 0x7F
      // stays, hence two units.
      if (trail == 0x7F) {
        EXPECT_EQ(wide.size(), 2u);
        continue;
      }
      // Fatal on purpose, since the next line reads the first unit.
      ASSERT_EQ(wide.size(), 1u) << Hex(std::string_view(bytes, 2));
      if (wide[0] == kR) continue;
      ++mapped;
      // Also proves that no two mapped pairs share a character, as one of them could not come
      // back.
      EXPECT_EQ(NS::ToAnsi(wide), std::string(bytes, 2)) << Hex(std::string_view(bytes, 2));
    }
  }
  // The double-byte codes glibc's GBK maps (its user-defined areas stay unmapped); counted
  // once with iconv -f GBK over every lead/trail pair.
  EXPECT_EQ(mapped, 21791);
}

TEST(Converters, AnsiByteCountsFollowThePage) {
  {
    ScopedAnsiCodePage page(kGbk);
    // Four characters of two bytes plus the NUL; in UTF-8 below, three bytes each make 13.
    EXPECT_EQ(NS::Unicode2Ansi(u"中文测试", nullptr, 0), 9);
  }
  {
    ScopedAnsiCodePage page(kUtf8);
    EXPECT_EQ(NS::Unicode2Ansi(u"中文测试", nullptr, 0), 13);
  }
}

TEST(CodePage, FollowsTheEnvironment) {
  const char* env = std::getenv("NORKA_CODEPAGE");
  // An unset variable is treated like an empty one, and both select UTF-8.
  std::string v = env ? env : "";
  int expected = (v == "936" || v == "GBK" || v == "CP936") ? kGbk : kUtf8;
  EXPECT_EQ(NS::GetAnsiCodePage(), expected) << "NORKA_CODEPAGE=" << v;
  // Texts of the default page come back as they went in.
  std::u16string text = u"路径/中文.json";
  EXPECT_EQ(NS::FromAnsi(NS::ToAnsi(text)), text);
  // Four wide characters and six ASCII ones: 4 x 2 + 6 = 14 in GBK, 4 x 3 + 6 = 18 in UTF-8.
  EXPECT_EQ(NS::ToAnsi(text).size(), expected == kGbk ? 14u : 18u);
  // A value the layer does not know selects UTF-8 and says so in the debug log.
  const char* log = std::getenv("NORKA_DEBUG_LOG");
  // The log is checked only when one is configured and the value is not a known spelling of UTF-8.
  if (expected == kUtf8 && !v.empty() && v != "65001" && v != "UTF-8" && v != "UTF8" && log) {
    std::ifstream in(log);
    std::stringstream lines;
    lines << in.rdbuf();
    EXPECT_NE(lines.str().find("NORKA_CODEPAGE=" + v), std::string::npos) << lines.str();
  }
}

// The length in bytes of the first character, as each page sees the same bytes.
struct CharLenCase {
  const char* note;
  std::string bytes;
  int utf8;
  int gbk;
};

// An invalid UTF-8 sequence counts as 1, so a walk moves on byte by byte. In GBK the following
// byte decides: E4 B8 forms a pair by range, but a lead before the NUL counts as 1, so a walk
// can't step over the terminator. The end of text also answers 1, so callers must test for the NUL
// themselves.
const CharLenCase kCharLens[] = {
    {"ascii", "a", 1, 1},
    {"end of text", "", 1, 1},
    {"two-byte UTF-8", "\xC3\xA9", 2, 2},
    {"three-byte UTF-8", "中", 3, 2},
    {"four-byte UTF-8", "\xF0\x9F\x98\x80", 4, 2},
    {"truncated UTF-8", "\xE4\xB8", 1, 2},
    {"overlong UTF-8", "\xE0\x80\xAF", 1, 2},
    {"GBK pair", "\xD6\xD0", 1, 2},
    {"lead before NUL", "\xD6", 1, 1},
    {"lead before ascii",
     "\x81"
     "a",
     1, 2},
    {"0x80", "\x80", 1, 1},
    {"0xFF",
     "\xFF"
     "a",
     1, 1},
};

TEST(AnsiText, CharLen) {
  for (int page : {kUtf8, kGbk}) {
    ScopedAnsiCodePage scoped(page);
    for (const auto& c : kCharLens) {
      SCOPED_TRACE(std::string(c.note) + (page == kGbk ? " (GBK)" : " (UTF-8)"));
      EXPECT_EQ(NS::AnsiCharLen(c.bytes.c_str()), page == kGbk ? c.gbk : c.utf8);
    }
  }
  EXPECT_EQ(NS::AnsiCharLen(nullptr), 1);
}

// A cut takes whole characters while the length so far is below soft and the next one still ends
// within hard.
struct CutCase {
  const char* note;
  std::string text;
  size_t soft, hard;
  size_t utf8, gbk;
};

// These must stay above kCuts, whose rows are built from them: dynamic initialization runs in
// order of definition.
const std::string kA504(504, 'a'), kA505(505, 'a'), kA31(31, 'a');

// With soft 506 and hard 507, 505 letters leave room for a two-byte character (505 < 506, and 507
// fits), but a three-byte one would end at 508, so the cut stays at 505. After 504 letters the
// three-byte character ends at 507 and is taken. The bytes D6 D0 are a pair only in GBK; in UTF-8
// each counts as 1, so the cut stops at 506.
const CutCase kCuts[] = {
    // The log board's slot: fewer than 506 bytes taken, at most 507.
    {"507 ascii bytes", std::string(507, 'a'), 506, 507, 506, 506},
    {"508 ascii bytes", std::string(508, 'a'), 506, 507, 506, 506},
    {"short text", "abc", 506, 507, 3, 3},
    {"double-byte character at byte 505",
     kA505 + "\xD6\xD0"
             "b",
     506, 507, 506, 507},
    {"double-byte character at byte 504",
     kA504 + "\xD6\xD0"
             "b",
     506, 507, 506, 506},
    {"three-byte character at byte 505", kA505 + "中b", 506, 507, 505, 507},
    {"three-byte character at byte 504", kA504 + "中b", 506, 507, 507, 506},
    {"four-byte character at byte 504", kA504 + "\xF0\x9F\x98\x80", 506, 507, 504, 506},
    // Fixed buffers: soft = hard, never half a character.
    {"fixed 32 with a character across the end", kA31 + "中", 32, 32, 31, 31},
    {"fixed 32 exactly filled", kA31 + "a中", 32, 32, 32, 32},
    {"bad bytes count one each",
     "\xE4\xB8"
     "a",
     2, 2, 2, 2},
};

TEST(AnsiText, CutLength) {
  // Each row runs under both pages, and the trace names the page because the note alone would be
  // ambiguous.
  for (int page : {kUtf8, kGbk}) {
    ScopedAnsiCodePage scoped(page);
    for (const auto& c : kCuts) {
      SCOPED_TRACE(std::string(c.note) + (page == kGbk ? " (GBK)" : " (UTF-8)"));
      EXPECT_EQ(NS::AnsiCutLength(c.text.c_str(), c.soft, c.hard), page == kGbk ? c.gbk : c.utf8);
    }
  }
  // A null text has nothing to cut and gives 0, where AnsiCharLen answers 1.
  EXPECT_EQ(NS::AnsiCutLength(nullptr, 10, 10), 0u);
}
