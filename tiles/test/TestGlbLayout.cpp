// The glb layouts of tile bodies: header words, JSON padding to 4 with spaces, the unpadded
// binary, and our reader: round trips, every truncation and other damage refused cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "glb/GlbLayout.h"
#include "nkfcu/NkExports.h"

namespace {

using nktiles::GlbParts;
using nktiles::PackGlb;
using nktiles::ReadGlb;

// Copies four bytes with memcpy, so the offset needs no alignment. The value comes out in host
// byte order, which means the expected constants below hold on a little-endian host. The caller
// must keep at + 4 within the buffer.
uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Copies the buffer that PackGlb returns into a vector and gives the original back through
// nkFreeMem, so the tests own no raw memory. A null result is recorded as a failure with PackGlb's
// own message.
std::vector<uint8_t> Pack(int version, const std::string& json, const std::vector<uint8_t>& bin) {
  uint32_t len = 0;
  std::string error;
  uint8_t* p = PackGlb(version, json, bin.data(), static_cast<uint32_t>(bin.size()), &len, error);
  if (p == nullptr) ADD_FAILURE() << error;
  std::vector<uint8_t> out(p, p + len);
  nkFreeMem(p);
  return out;
}

TEST(GlbLayout, JsonIsPaddedWithSpacesToFour) {
  struct Case {
    size_t jsonBytes;
    uint32_t padded;
  };
  for (Case c :
       {Case{1000, 1000}, Case{1001, 1004}, Case{1002, 1004}, Case{1003, 1004}, Case{2, 4}}) {
    SCOPED_TRACE(c.jsonBytes);
    // The two braces count towards jsonBytes, so the smallest possible case is 2, which gives
    // "{}".
    std::string json = "{" + std::string(c.jsonBytes - 2, ' ') + "}";
    const std::vector<uint8_t> bin = {1, 2, 3, 4, 5};  // written as it comes, not padded
    for (int version : {2, 1}) {
      SCOPED_TRACE(version);
      const std::vector<uint8_t> b = Pack(version, json, bin);
      // JSON starts at byte 20 in both versions; version 2 has a further 8 bytes in front of the
      // binary. With 1001 JSON bytes the total is 28 + 1004 + 5 = 1037 for version 2 and 1029 for
      // version 1.
      const uint32_t header = version == 2 ? 28 : 20;
      EXPECT_EQ(b.size(), header + c.padded + bin.size());
      EXPECT_EQ(Word(b, 0), 0x46546C67u);
      EXPECT_EQ(Word(b, 4), uint32_t(version));
      EXPECT_EQ(Word(b, 8), b.size());
      EXPECT_EQ(Word(b, 12), c.padded);
      EXPECT_EQ(Word(b, 16), version == 2 ? 0x4E4F534Au : 0u);  // glTF 1.0: content format 0
      // For 1001 JSON bytes this checks bytes 1021 to 1023; for 1000 there is no padding and the
      // loop does not run.
      for (size_t i = c.jsonBytes; i < c.padded; ++i) EXPECT_EQ(b[20 + i], ' ');
      if (version == 2) {
        EXPECT_EQ(Word(b, 20 + c.padded), bin.size());
        EXPECT_EQ(Word(b, 24 + c.padded), 0x004E4942u);
      }
      EXPECT_EQ(std::memcmp(b.data() + b.size() - bin.size(), bin.data(), bin.size()), 0);
      GlbParts parts;
      std::string err;
      ASSERT_TRUE(ReadGlb(b.data(), b.size(), parts, err)) << err;
      EXPECT_EQ(parts.version, version);
      // The reader hands back the JSON with its padding spaces, not the original length.
      EXPECT_EQ(parts.json.size(), c.padded);
      EXPECT_EQ(parts.binaryLength, bin.size());
    }
  }
}

TEST(GlbLayout, ReaderRefusesEveryTruncation) {
  for (int version : {2, 1}) {
    const std::vector<uint8_t> whole =
        Pack(version, R"({"asset":{"version":"2.0"}})", {9, 8, 7, 6});
    // Stops one short of the full size, because the whole body is valid. The JSON here is 27
    // bytes, padded to 28, so version 2 is cut at 0 to 59 bytes.
    for (size_t n = 0; n < whole.size(); ++n) {
      // A fresh buffer of exactly n bytes, so an overrun is a sanitizer error.
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(n));
      GlbParts parts;
      std::string err;
      EXPECT_FALSE(ReadGlb(cut.data(), cut.size(), parts, err)) << version << " at " << n;
      EXPECT_FALSE(err.empty());
    }
  }
}

TEST(GlbLayout, ReaderRefusesDamage) {
  // The JSON is 7 bytes, padded to 8, so it fills bytes 20 to 27. That puts the binary length at
  // 28, its type at 32 and its data at 36 to 39. The offsets in the table below depend on this
  // text's length.
  const std::vector<uint8_t> good = Pack(2, R"({"a":1})", {1, 2, 3, 4});
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  };
  const Case cases[] = {
      {"wrong magic", 0, 0x46546C68},
      {"version 3", 4, 3},
      {"length one too long", 8, uint32_t(good.size() + 1)},
      {"JSON chunk past the end", 12, 4000},
      {"JSON chunk not padded", 12, 7},
      {"first chunk not JSON", 16, 0x004E4942},
      {"binary chunk past the end", 28, 5},
      {"second chunk not BIN", 32, 0x4E4F534A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    // One word is overwritten in an otherwise good copy, so a refusal can only come from that
    // word.
    std::memcpy(bad.data() + c.at, &c.value, 4);
    GlbParts parts;
    std::string err;
    EXPECT_FALSE(ReadGlb(bad.data(), bad.size(), parts, err));
  }
  // A trailing byte is refused too: the header says 40 while 41 bytes are passed, and the message
  // must give both figures.
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  GlbParts parts;
  std::string err;
  EXPECT_FALSE(ReadGlb(longer.data(), longer.size(), parts, err));
  EXPECT_EQ(err, "glb length " + std::to_string(good.size()) + ", data size " +
                     std::to_string(longer.size()));
}

}  // namespace
