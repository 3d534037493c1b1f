// Base64 encoder and decoder, base32 file-name encoder: RFC 4648 vectors, the block sizes the
// callers rely on, and rejection of characters outside the alphabet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "nkframe/Codecs.h"

namespace {
const uint8_t* Bytes(const char* s) {
  return reinterpret_cast<const uint8_t*>(s);
}

std::u16string TakeWide(NkWChar* p) {
  std::u16string s = p ? std::u16string(p) : u"<null>";
  std::free(p);
  return s;
}

struct B64Case {
  const char* bytes;
  const char16_t* text;
};
const B64Case kB64[] = {
    {"", u""},
    {"f", u"Zg=="},
    {"fo", u"Zm8="},
    {"foo", u"Zm9v"},
    {"foob", u"Zm9vYg=="},
    {"fooba", u"Zm9vYmE="},
    {"foobar", u"Zm9vYmFy"},
    {"abc", u"YWJj"},
    {"ab", u"YWI="},
    {"a", u"YQ=="},
};

TEST(Base64, EncodesRfcVectors) {
  for (const auto& c : kB64) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(TakeWide(Base64Encode(Bytes(c.bytes), static_cast<uint32_t>(std::strlen(c.bytes)))),
              c.text);
  }
}

TEST(Base64, EncodesEveryByteValueAndRoundTrips) {
  uint8_t all[256];
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  for (uint32_t len = 0; len <= 256; ++len) {
    SCOPED_TRACE(len);
    NkWChar* text = Base64Encode(all, len);
    ASSERT_NE(text, nullptr);
    // The block is (len × 8 / 6 + 4) units; the text and its NUL must fit inside it.
    size_t units = std::char_traits<char16_t>::length(text);
    EXPECT_EQ(units, (len + 2) / 3 * 4);
    EXPECT_LT(units, len * 8 / 6 + 4);
    uint8_t* back = nullptr;
    EXPECT_EQ(Base64Decode(text, &back), len);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::memcmp(back, all, len), 0);
    EXPECT_EQ(back[len], 0);
    std::free(back);
    std::free(text);
  }
}

TEST(Base64, EncodeRefusesNullDataWithLength) {
  EXPECT_EQ(Base64Encode(nullptr, 3), nullptr);
  EXPECT_EQ(TakeWide(Base64Encode(nullptr, 0)), u"");
}

struct DecodeCase {
  const char16_t* text;  // nullptr: a NULL text
  int count;             // -1: the call fails
  const char* bytes;
};
const DecodeCase kDecode[] = {
    {u"YWJj", 3, "abc"},
    {u"YWI", 2, "ab"},  // no padding: the bytes completed so far
    {u"YWI=", 2, "ab"},
    {u"YQ==", 1, "a"},
    {u"YW=I", 1, "a"},  // stops at the first '='
    {u"=YWJj", 0, ""},
    {u"Y", 0, ""},  // one character completes no byte
    {u"", 0, ""},
    {nullptr, 0, ""},  // NULL reads as empty
    {u"Zm9vYmFy", 6, "foobar"},
    {u"YW*I", -1, ""},
    {u"YW-I", -1, ""},  // base64url characters are not in the alphabet
    {u"YW_I", -1, ""},
    {u"YW I", -1, ""},
    {u"YWJj\n", -1, ""},
    {u"YW\u00e9I", -1, ""},  // above 127
    {u"YW\uff29I", -1, ""},  // a full-width 'I' whose low byte is an alphabet letter
};

TEST(Base64, DecodeTable) {
  for (const auto& c : kDecode) {
    SCOPED_TRACE(c.text ? std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text))
                        : "NULL");
    uint8_t* out = reinterpret_cast<uint8_t*>(1);
    uint32_t n = Base64Decode(c.text, &out);
    if (c.count < 0) {
      EXPECT_EQ(n, 0u);
      EXPECT_EQ(out, nullptr);
      continue;
    }
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(n, static_cast<uint32_t>(c.count));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.bytes);
    EXPECT_EQ(out[n], 0);
    std::free(out);
  }
}

TEST(Base64, DecodeWithoutOutSlotAnswersZero) {
  EXPECT_EQ(Base64Decode(u"YWJj", nullptr), 0u);
}

struct B32Case {
  std::string bytes;
  const char* text;
};
const B32Case kB32[] = {
    {"", ""},
    {std::string(1, '\0'), "aa"},
    {"\xff", "14"},  // index 31, then index 28 (three zero bits of padding)
    {"\xff\xff", "111q"},
    {"\xff\xff\xff", "11112"},
    {"\xff\xff\xff\xff", "111111y"},
    {"\xff\xff\xff\xff\xff", "11111111"},
    {std::string(5, '\0'), "aaaaaaaa"},
    // RFC 4648's "foobar" vectors with the alphabet mapped: MZXW6YTBOI, with "6" (index 30) written
    // "2".
    {"f", "my"},
    {"fo", "mzxq"},
    {"foo", "mzxw2"},
    {"foob", "mzxw2yq"},
    {"fooba", "mzxw2ytb"},
    {"foobar", "mzxw2ytboi"},
};

TEST(Base32, EncodeTable) {
  for (const auto& c : kB32) {
    SCOPED_TRACE(c.text);
    char* text = Base32Encode(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                              static_cast<uint32_t>(c.bytes.size()));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.text);
    std::free(text);
  }
}

TEST(Base32, LengthsAndBlockSize) {
  uint8_t data[64];
  for (int i = 0; i < 64; ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
  const size_t kRemainder[5] = {0, 2, 4, 5, 7};
  for (uint32_t len = 0; len <= 64; ++len) {
    SCOPED_TRACE(len);
    char* text = Base32Encode(data, len);
    ASSERT_NE(text, nullptr);
    size_t n = std::strlen(text);
    EXPECT_EQ(n, len / 5 * 8 + kRemainder[len % 5]);
    EXPECT_LT(n, len * 8 / 5 + 8);
    EXPECT_EQ(std::strspn(text, "abcdefghijklmnopqrstuvwxyz654321"), n);
    std::free(text);
  }
  EXPECT_EQ(Base32Encode(nullptr, 1), nullptr);
}
}  // namespace
