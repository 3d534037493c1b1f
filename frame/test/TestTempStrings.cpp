// Temporary string buffers: the size class each converted text lands in (the boundaries where a
// block one class too small would overrun), conversions in UTF-8 and GBK with invalid input
// replaced, and the holder freeing everything (ASan sees any block given back to the wrong place).
// The binary runs once per code page.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "nkfcu/NkExports.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/ExportFrame.h"
#include "nkframe/TempStringBuffer.h"

namespace {
bool Gbk() {
  return NkStringUtils::GetAnsiCodePage() == 936;
}

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}
std::u16string Repeat(const std::u16string& s, int n) {
  std::u16string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// The allocator a buffer of `size` bytes must come from.
const CNkFixedAlloc* ClassOf(int size) {
  if (size < 64) return &_TempData64B();
  if (size < 128) return &_TempData128B();
  if (size < 256) return &_TempData256B();
  if (size < 512) return &_TempData512B();
  if (size < 1024) return &_TempData1024B();
  return nullptr;
}
const char* NameOf(const CNkFixedAlloc* a) {
  if (a == nullptr) return "heap";
  return a == &_TempData64B()     ? "64"
         : a == &_TempData128B()  ? "128"
         : a == &_TempData256B()  ? "256"
         : a == &_TempData512B()  ? "512"
         : a == &_TempData1024B() ? "1024"
                                  : "other";
}

struct WidenCase {
  const char* what;
  std::string text;  // ANSI in the UTF-8 page and UTF-8 in both
  int size;          // bytes of the UTF-16 result with its NUL
  const char* block;
};

TEST(TempStrings, WideningSizeClasses) {
  const WidenCase cases[] = {
      {"empty", "", 2, "64"},
      {"30 units + NUL", std::string(30, 'a'), 62, "64"},
      {"31 units + NUL is 64 bytes", std::string(31, 'a'), 64, "128"},
      {"63 units + NUL", std::string(63, 'a'), 128, "256"},
      {"255 units + NUL", std::string(255, 'a'), 512, "1024"},
      {"510 units + NUL", std::string(510, 'a'), 1022, "1024"},
      {"511 units + NUL is 1024 bytes", std::string(511, 'a'), 1024, "heap"},
      {"31 CJK characters", Repeat("中", 31), 64, "128"},
      {"a surrogate pair counts two units", Repeat("a", 29) + "\xF0\x9F\x98\x80", 64, "128"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempWideBuffer pair;
    Utf8ToWideTemp(pair, c.text.c_str());
    ASSERT_NE(pair.record(), nullptr);
    EXPECT_EQ(pair.record()->size, c.size);
    EXPECT_STREQ(NameOf(pair.record()->allocator), c.block);
    EXPECT_EQ(static_cast<void*>(const_cast<NkWChar*>(pair.text())), pair.record()->buffer);
    EXPECT_EQ(std::u16string(pair.text()), NkStringUtils::FromUtf8(c.text));
    if (!Gbk()) {  // ANSI is UTF-8: the same record
      TempWideBuffer ansi;
      AnsiToWideTemp(ansi, c.text.c_str());
      EXPECT_EQ(ansi.record()->size, c.size);
      EXPECT_EQ(std::u16string(ansi.text()), std::u16string(pair.text()));
    }
  }
}

struct NarrowCase {
  const char* what;
  std::u16string text;
  int utf8Size;  // bytes with the NUL
  int gbkSize;
};

TEST(TempStrings, NarrowingSizeClasses) {
  const NarrowCase cases[] = {
      {"62 bytes + NUL", std::u16string(62, u'a'), 63, 63},
      {"63 bytes + NUL is 64 bytes", std::u16string(63, u'a'), 64, 64},
      {"127 bytes + NUL", std::u16string(127, u'a'), 128, 128},
      {"1023 bytes + NUL", std::u16string(1023, u'a'), 1024, 1024},
      {"1024 bytes + NUL", std::u16string(1024, u'a'), 1025, 1025},
      // 21 × 3 + 1 = 64 bytes in UTF-8 but 21 × 2 + 1 = 43 in GBK: the class follows the page.
      {"21 CJK characters", Repeat(u"中", 21), 64, 43},
      {"32 CJK characters", Repeat(u"中", 32), 97, 65},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int ansiSize = Gbk() ? c.gbkSize : c.utf8Size;
    TempNarrowBuffer ansi;
    WideToAnsiTemp(ansi, c.text.c_str());
    ASSERT_NE(ansi.record(), nullptr);
    EXPECT_EQ(ansi.record()->size, ansiSize);
    EXPECT_EQ(ansi.record()->allocator, ClassOf(ansiSize)) << NameOf(ansi.record()->allocator);
    EXPECT_EQ(std::string(ansi.text()), NkStringUtils::ToAnsi(c.text));

    TempNarrowBuffer utf8;
    WideToUtf8Temp(utf8, c.text.c_str());
    EXPECT_EQ(utf8.record()->size, c.utf8Size);
    EXPECT_EQ(utf8.record()->allocator, ClassOf(c.utf8Size));
    EXPECT_EQ(std::string(utf8.text()), NkStringUtils::ToUtf8(c.text));
  }
}

TEST(TempStrings, NullTextGivesAnEmptyPair) {
  TempNarrowBuffer narrow;
  WideToAnsiTemp(narrow, nullptr);
  EXPECT_EQ(narrow.record(), nullptr);
  EXPECT_EQ(narrow.text(), nullptr);
  WideToUtf8Temp(narrow, nullptr);
  EXPECT_EQ(narrow.text(), nullptr);
  TempWideBuffer wide;
  AnsiToWideTemp(wide, nullptr);
  EXPECT_EQ(wide.record(), nullptr);
  Utf8ToWideTemp(wide, nullptr);
  EXPECT_EQ(wide.text(), nullptr);
}

TEST(TempStrings, RefillingAPairFreesWhatItHeld) {
  TempWideBuffer pair;
  Utf8ToWideTemp(pair, std::string(600, 'x').c_str());  // heap
  EXPECT_EQ(pair.record()->allocator, nullptr);
  Utf8ToWideTemp(pair, "short");  // the heap block goes back, a 64-byte block comes
  EXPECT_EQ(pair.record()->allocator, &_TempData64B());
  EXPECT_EQ(std::u16string(pair.text()), u"short");
  Utf8ToWideTemp(pair, nullptr);
  EXPECT_EQ(pair.record(), nullptr);
}

TEST(TempStrings, PickTempAllocatorBoundaries) {
  const struct {
    int32_t size;
    const char* block;
  } rows[] = {{63, "64"},     {64, "128"},    {127, "128"},     {128, "256"},
              {255, "256"},   {256, "512"},   {511, "512"},     {512, "1024"},
              {1023, "1024"}, {1024, "heap"}, {1 << 20, "heap"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.size);
    TempBufferRecord rec;
    rec.size = r.size;
    PickTempAllocator(&rec, r.size);
    EXPECT_STREQ(NameOf(rec.allocator), r.block);
    // Fill the whole size: a block of a smaller class would be overrun under ASan.
    AllocTempBuffer(&rec);
    std::memset(rec.buffer, 0x5A, static_cast<size_t>(r.size));
    FreeTempBuffer(&rec);
    EXPECT_EQ(rec.buffer, nullptr);
    FreeTempBuffer(&rec);  // a second free finds nothing
  }
}

struct InvalidCase {
  const char* what;
  std::string utf8;
  std::u16string expect;
};

TEST(TempStrings, BrokenUtf8IsReplacedNeverRefused) {
  const InvalidCase cases[] = {
      {"truncated 3-byte character at the end", "ab\xE4\xB8", u"ab\uFFFD"},
      {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
      {"byte never valid in UTF-8", "a\xFFz", u"a\uFFFDz"},
      {"valid CJK kept", "中文", u"中文"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempWideBuffer pair;
    Utf8ToWideTemp(pair, c.utf8.c_str());
    EXPECT_EQ(std::u16string(pair.text()), c.expect);
    EXPECT_EQ(pair.record()->size, static_cast<int32_t>(2 * (c.expect.size() + 1)));
  }
  // Overlong and surrogate encodings only have to become replacement characters.
  for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF8\x88\x80\x80\x80"}) {
    TempWideBuffer pair;
    Utf8ToWideTemp(pair, bad);
    std::u16string out(pair.text());
    EXPECT_FALSE(out.empty());
    EXPECT_EQ(out.find_first_not_of(u'\uFFFD'), std::u16string::npos);
  }
}

TEST(TempStrings, LoneSurrogatesAreReplaced) {
  const std::u16string lone[] = {u"a\xD800z", u"a\xDC00z", std::u16string(u"az\xD83D")};
  for (const auto& text : lone) {
    TempNarrowBuffer utf8;
    WideToUtf8Temp(utf8, text.c_str());
    std::string out(utf8.text());
    EXPECT_EQ(out.front(), 'a');
    EXPECT_NE(out.find("\xEF\xBF\xBD"), std::string::npos);  // U+FFFD
    EXPECT_EQ(utf8.record()->size, static_cast<int32_t>(out.size() + 1));

    TempNarrowBuffer ansi;
    WideToAnsiTemp(ansi, text.c_str());
    std::string a(ansi.text());
    EXPECT_EQ(a.find(Gbk() ? "?" : "\xEF\xBF\xBD") != std::string::npos, true) << a;
    EXPECT_EQ(ansi.record()->size, static_cast<int32_t>(a.size() + 1));
  }
}

TEST(TempStrings, GbkBytesWidenOnlyInTheGbkPage) {
  const char gbk[] = "\xD6\xD0\xCE\xC4";  // "中文" in GBK; invalid as UTF-8
  TempWideBuffer pair;
  AnsiToWideTemp(pair, gbk);
  if (Gbk()) {
    EXPECT_EQ(std::u16string(pair.text()), u"中文");
    TempNarrowBuffer back;
    WideToAnsiTemp(back, pair.text());
    EXPECT_STREQ(back.text(), gbk);
  } else {
    std::u16string out(pair.text());
    EXPECT_EQ(out.find_first_not_of(u'\uFFFD'), std::u16string::npos);
  }
  // A lead byte at the end of the text must not read past the NUL.
  TempWideBuffer cut;
  AnsiToWideTemp(cut, "a\xD6");
  EXPECT_EQ(std::u16string(cut.text()).substr(0, 1), u"a");
}

TEST(TempStrings, WideToAnsiNewIsAnAnswerBuffer) {
  EXPECT_EQ(WideToAnsiNew(nullptr), nullptr);
  char* a = WideToAnsiNew(u"数据仓库/depot");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::string(a), NkStringUtils::ToAnsi(u"数据仓库/depot"));
  nkFreeMem(a);  // must be the one allocator of answers
}

// The W-form argument helpers: converted for the call, NULL passed on as NULL.
std::string SeenByA(const char* name, const char* json) {
  return std::string(name ? name : "<null>") + "|" + (json ? json : "<null>");
}

TEST(ExportFrame, ArgumentsOfAWForm) {
  EXPECT_EQ(SeenByA(nkframe::AnsiArg(u"名称"), nkframe::Utf8Arg(u"{\"k\":\"值\"}")),
            NkStringUtils::ToAnsi(u"名称") + "|{\"k\":\"值\"}");
  EXPECT_EQ(SeenByA(nkframe::AnsiArg(nullptr), nkframe::Utf8Arg(nullptr)), "<null>|<null>");
  EXPECT_EQ(std::u16string(nkframe::WideFromUtf8("中文").get()), u"中文");
  EXPECT_EQ(nkframe::WideFromAnsi(nullptr).get(), nullptr);
}

TEST(ExportFrame, WidenedAnswerFreesTheAnsiOne) {
  EXPECT_EQ(nkframe::WidenAnsiAnswer(nullptr), nullptr);
  std::string ansi = NkStringUtils::ToAnsi(u"text/plain 中");
  NkWChar* w = nkframe::WidenAnsiAnswer(NkAnswerDup(ansi));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(std::u16string(w), u"text/plain 中");
  nkFreeMem(w);
}
}  // namespace
