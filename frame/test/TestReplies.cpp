// How answers reach the host: lengths of JSON answers, the size-query rule of variable caller
// buffers, truncation of fixed caller buffers in both code pages, the exception guard, and the
// release of held references.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "nkfcu/NkStringUtils.h"
#include "nkframe/ExportFrame.h"
#include "nkframe/HeldObjects.h"
#include "nkframe/Replies.h"

namespace {
bool Gbk() {
  return NkStringUtils::GetAnsiCodePage() == 936;
}

TEST(Replies, JsonAnswerLengthCountsTheNul) {
  char text[] = "0123456789";
  uint32_t len = 99;
  EXPECT_EQ(AnswerWithLength(text, &len), text);
  EXPECT_EQ(len, 11u);
  EXPECT_EQ(AnswerWithLength(nullptr, &len), nullptr);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(AnswerWithLength(text, nullptr), text);
}

struct SizedCase {
  const char* what;
  bool withBuffer;
  int sizeIn;
  bool copied;
  int sizeOut;
};

TEST(Replies, SizeQueryRule) {
  const std::string text = "cookie=abc";  // 10 characters, 11 with the NUL
  const SizedCase cases[] = {
      {"NULL buffer asks the size", false, 0, false, 11},
      {"NULL buffer with a size", false, 500, false, 11},
      {"one short", true, 10, false, 11},
      {"negative size", true, -1, false, 11},
      {"exactly length + 1", true, 11, true, 11},
      {"larger: size left as passed", true, 64, true, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char buf[64];
    std::memset(buf, '#', sizeof buf);
    int size = c.sizeIn;
    EXPECT_EQ(nkframe::CopyToSizedBuffer(text, c.withBuffer ? buf : nullptr, &size), c.copied);
    EXPECT_EQ(size, c.sizeOut);
    if (c.copied)
      EXPECT_STREQ(buf, "cookie=abc");
    else
      EXPECT_EQ(buf[0], '#');  // nothing copied
  }
  EXPECT_FALSE(nkframe::CopyToSizedBuffer(text, nullptr, nullptr));

  NkWChar wbuf[4];
  int wsize = 3;
  EXPECT_FALSE(nkframe::CopyToSizedBuffer(u"png", wbuf, &wsize));
  EXPECT_EQ(wsize, 4);
  EXPECT_TRUE(nkframe::CopyToSizedBuffer(u"png", wbuf, &wsize));
  EXPECT_EQ(std::u16string(wbuf), u"png");
}

struct CutCase {
  const char* what;
  std::u16string text;
  size_t size;
  std::u16string utf8Kept;  // what survives in the UTF-8 page
  std::u16string gbkKept;
};

TEST(Replies, FixedBuffersTruncateAtWholeCharacters) {
  const CutCase cases[] = {
      {"fits", u"abc", 8, u"abc", u"abc"},
      {"exactly size - 1", u"abcdefg", 8, u"abcdefg", u"abcdefg"},
      {"one too long", u"abcdefgh", 8, u"abcdefg", u"abcdefg"},
      {"size 1 keeps only the NUL", u"abc", 1, u"", u""},
      // 中 is 3 bytes in UTF-8, 2 in GBK: the cut never leaves half a character.
      {"CJK at the cut", u"ab中文", 6, u"ab中", u"ab中"},
      {"CJK one byte short", u"ab中文", 5, u"ab", u"ab中"},
      {"CJK split in both pages", u"abc中", 5, u"abc", u"abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string ansi = NkStringUtils::ToAnsi(c.text);
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    size_t n = nkframe::CopyTruncatedAnsi(buf, c.size, ansi.c_str());
    std::string expect = NkStringUtils::ToAnsi(Gbk() ? c.gbkKept : c.utf8Kept);
    EXPECT_EQ(std::string(buf), expect);
    EXPECT_EQ(n, expect.size());
    EXPECT_LT(n, c.size);
    EXPECT_EQ(buf[c.size], '#');  // nothing written past the buffer
  }
  char one[1] = {'#'};
  EXPECT_EQ(nkframe::CopyTruncatedAnsi(one, 1, nullptr), 0u);
  EXPECT_EQ(one[0], 0);
  EXPECT_EQ(nkframe::CopyTruncatedAnsi(one, 0, "x"), 0u);  // no room even for the NUL: untouched
}

TEST(Replies, FixedWideBuffersKeepSurrogatePairsWhole) {
  const struct {
    std::u16string text;
    size_t size;
    std::u16string kept;
  } rows[] = {
      {u"abc", 4, u"abc"},
      {u"abcd", 4, u"abc"},
      {u"ab\U0001F600", 5, u"ab\U0001F600"},  // the pair fits exactly
      {u"abc\U0001F600", 5, u"abc"},          // only the high half would fit
      {u"a\U0001F600", 2, u"a"},
  };
  for (const auto& r : rows) {
    NkWChar buf[8];
    size_t n = nkframe::CopyTruncatedWide(buf, r.size, r.text.c_str());
    EXPECT_EQ(std::u16string(buf), r.kept);
    EXPECT_EQ(n, r.kept.size());
  }
}

TEST(ExportFrame, GuardAnswersFailureForEveryException) {
  EXPECT_EQ(nkframe::Guarded("nkTestA", -1, [] { return 7; }), 7);
  EXPECT_EQ(nkframe::Guarded("nkTestA", static_cast<char*>(nullptr),
                             []() -> char* { throw std::bad_alloc(); }),
            nullptr);
  EXPECT_EQ(nkframe::Guarded("nkTestA", 0, []() -> int { throw std::runtime_error("x"); }), 0);
  EXPECT_FALSE(nkframe::Guarded("nkTestA", false, []() -> bool { throw 42; }));
  int written = 0;
  nkframe::GuardedVoid("nkTestA", [&] {
    written = 1;
    throw std::bad_alloc();
  });
  EXPECT_EQ(written, 1);  // what was written before the failure stays
}

class CountingObject : public CNkObject {
 public:
  explicit CountingObject(int* releases) : m_releases(releases) {}
  int32_t Release() override {
    ++*m_releases;
    return CNkObject::Release();
  }

 private:
  int* m_releases;
};

TEST(HeldObjects, ReleaseOnceAndClearTheSlot) {
  int releases = 0;
  auto* obj = new CountingObject(&releases);
  obj->AddRef();
  CountingObject* slot = obj;
  ReleaseHeldObject(&slot);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(obj->GetRefCount(), 1);
  ReleaseHeldObject(&slot);  // empty slot: nothing
  EXPECT_EQ(releases, 1);
  CNkObject* base = obj;
  ReleaseHeldObject(&base);  // the last reference: the object goes
  EXPECT_EQ(releases, 2);
  ReleaseHeldObject<CNkObject>(nullptr);
}

TEST(HeldObjects, NamedPtrListRecordFreesItsArrays) {
  auto* rec = new NamedPtrListRecord;
  rec->name = CNkString(u"Block_1");
  for (int i = 0; i < 20; ++i) {  // past the first growth step
    rec->owned.Add(new float[3 * static_cast<size_t>(i + 1)]);
    rec->values.Add(i + 1);
  }
  EXPECT_EQ(rec->owned.GetCount(), 20);
  delete rec;  // LeakSanitizer reports any array left behind
}
}  // namespace
