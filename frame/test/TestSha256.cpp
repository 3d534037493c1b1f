// SHA-256 against FIPS 180-4 digests (and sha256sum for the padding boundaries), HMAC-SHA256
// against RFC 4231, and the signing form's key and capacity rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nkframe/Sha256.h"

namespace {
// Each byte gives two lowercase digits, high half first: 0xBA becomes "ba". The result has 2 * n
// characters, and n = 0 gives an empty string.
std::string Hex(const uint8_t* p, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}

// Hashes msg through repeated updates of at most chunk bytes, the last one shorter. chunk must not
// be 0, or i would never advance. An empty msg makes no update call at all, so its digest comes
// from Sha256Final alone.
std::string Sha256Hex(const std::string& msg, size_t chunk) {
  Sha256Context ctx;
  for (size_t i = 0; i < msg.size(); i += chunk)
    Sha256Update(&ctx, reinterpret_cast<const uint8_t*>(msg.data()) + i,
                 std::min(chunk, msg.size() - i));
  uint8_t digest[32];
  Sha256Final(&ctx, digest);
  return Hex(digest, 32);
}

struct ShaCase {
  std::string message;
  const char* digest;
};
// Padding adds one marker byte and an 8-byte length: 55 + 1 + 8 = 64 still fills a single block,
// while 56 spills into a second. Keep "abc" at index 1, since NullDigestOnlyFinishes takes its
// digest from there.
const ShaCase kSha[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",  // 56 bytes: two blocks
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    // `head -c N /dev/zero | tr '\0' a | sha256sum`
    {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
    {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, DigestsInAnyChunking) {
  for (const auto& c : kSha) {
    SCOPED_TRACE(c.message.size());
    // 7 does not divide 64, so pieces straddle block boundaries; 1000 is 15 whole blocks and 40
    // bytes over; 1 << 20 exceeds the longest message, so everything arrives in one update.
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{64}, size_t{1000}, size_t{1} << 20})
      EXPECT_EQ(Sha256Hex(c.message, chunk), c.digest) << "chunk " << chunk;
  }
}

TEST(Sha256, NullDigestOnlyFinishes) {
  Sha256Context a, b;
  Sha256Update(&a, reinterpret_cast<const uint8_t*>("abc"), 3);
  Sha256Update(&b, reinterpret_cast<const uint8_t*>("abc"), 3);
  uint8_t digest[32];
  Sha256Final(&a, nullptr);
  Sha256Final(&b, digest);
  // Equal states show that the call without a digest still padded and processed the last block.
  // The digest check after it ties that shared state to the known answer.
  EXPECT_EQ(std::memcmp(a.state, b.state, sizeof a.state), 0);
  EXPECT_EQ(Hex(digest, 32), kSha[1].digest);
}

std::vector<uint8_t> Repeat(uint8_t b, size_t n) {
  return std::vector<uint8_t>(n, b);
}
// Takes the characters without the NUL, which would otherwise be hashed as part of the key or
// message.
std::vector<uint8_t> Text(const char* s) {
  return {s, s + std::strlen(s)};
}

struct HmacCase {
  const char* name;
  std::vector<uint8_t> key, data;
  const char* mac;  // may be a leading part (test case 5 truncates to 128 bits)
};

TEST(HmacSha256, Rfc4231Vectors) {
  std::vector<uint8_t> key4;
  // The key is the 25 bytes 0x01 to 0x19.
  for (uint8_t i = 1; i <= 25; ++i) key4.push_back(i);
  const HmacCase cases[] = {
      {"1", Repeat(0x0b, 20), Text("Hi There"),
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"2", Text("Jefe"), Text("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"3", Repeat(0xaa, 20), Repeat(0xdd, 50),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"4", key4, Repeat(0xcd, 50),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {"5", Repeat(0x0c, 20), Text("Test With Truncation"), "a3b6167473100ee06e0c796c2955552b"},
      {"6 key above the block", Repeat(0xaa, 131),
       Text("Test Using Larger Than Block-Size Key - Hash Key First"),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"7 key and data above the block", Repeat(0xaa, 131),
       Text("This is a test using a larger than block-size key and a larger than block-size "
            "data. The key needs to be hashed before being used by the HMAC algorithm."),
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
      // `printf '' | openssl dgst -sha256 -hmac Jefe`
      {"empty message",
       Text("Jefe"),
       {},
       "923598ca6d64af2a5dba79dcd021a8a0fe5c5f557519adaaf0ad532d4506dd30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t mac[32];
    HmacSha256WithKey(c.key.data(), c.key.size(), c.data.data(), c.data.size(), mac);
    // The full 32-byte MAC is computed for each row and only the comparison is cut: case 5 lists
    // 32 digits, so its first 16 bytes are checked.
    EXPECT_EQ(Hex(mac, 32).substr(0, std::strlen(c.mac)), c.mac);
  }
}

// A key of 24 characters as the installation's generated keys have; test-only.
constexpr char kTestKey[] = "TestKeyTestKeyTestKey123";
// Returns the key's full length whether or not it copied. A null out or a capacity of 10 copies
// nothing and still returns 24; no NUL is written.
int TestKeyProvider(uint8_t* out, int capacity) {
  int n = static_cast<int>(std::strlen(kTestKey));
  if (out != nullptr && capacity >= n) std::memcpy(out, kTestKey, static_cast<size_t>(n));
  return n;
}
int NoKeyProvider(uint8_t*, int) {
  return 0;
}

// The provider is set by a global call and outlives a test, so each test installs it afresh and
// TearDown clears it, even after a test has swapped it.
class SigningForm : public ::testing::Test {
 protected:
  void SetUp() override { SetSigningKeyProvider(&TestKeyProvider); }
  void TearDown() override { SetSigningKeyProvider(nullptr); }
  // Computes the reference MAC with an explicit key, bypassing the provider. keyLength must not
  // exceed 24, the characters in kTestKey.
  static std::string Expected(size_t keyLength, const std::string& msg) {
    uint8_t mac[32];
    HmacSha256WithKey(reinterpret_cast<const uint8_t*>(kTestKey), keyLength,
                      reinterpret_cast<const uint8_t*>(msg.data()), msg.size(), mac);
    return Hex(mac, 32);
  }
};

TEST_F(SigningForm, CapacityDecidesHowManyBytesAreCopied) {
  const std::string msg = "eyJhbGciOiJIUzI1NiJ9.eyJ1c2VyIjoiYWRtaW4ifQ";
  const struct {
    // The length goes in as capacity and comes back as the bytes copied: at most 32, and 0 for a
    // negative capacity. Zero and negative capacities still count as success.
    int capacity, expectLength;
  } rows[] = {{64, 32}, {32, 32}, {16, 16}, {1, 1}, {0, 0}, {-5, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.capacity);
    uint8_t mac[64];
    // The buffer is larger than a MAC so that mac[len] stays inside it even when len is 32.
    std::memset(mac, 0xEE, sizeof mac);
    int len = r.capacity;
    ASSERT_TRUE(HmacSha256(24, reinterpret_cast<const uint8_t*>(msg.data()),
                           static_cast<uint32_t>(msg.size()), mac, &len));
    EXPECT_EQ(len, r.expectLength);
    // Two digits stand for one byte, so capacity 16 compares the first 32 digits.
    EXPECT_EQ(Hex(mac, static_cast<size_t>(len)), Expected(24, msg).substr(0, 2 * len));
    EXPECT_EQ(mac[len], 0xEE);  // nothing beyond what was asked
  }
}

TEST_F(SigningForm, UsesTheLeadingKeyBytesAskedFor) {
  uint8_t mac[32];
  int len = 32;
  ASSERT_TRUE(HmacSha256(16, reinterpret_cast<const uint8_t*>("x"), 1, mac, &len));
  EXPECT_EQ(Hex(mac, 32), Expected(16, "x"));
  // Without this check, a form that ignored the requested length in both calls could go unnoticed.
  EXPECT_NE(Hex(mac, 32), Expected(24, "x"));
}

TEST_F(SigningForm, RefusesWhatItCannotSignHonestly) {
  uint8_t mac[32];
  // len starts at 32 on each call, so finding 0 afterwards proves that a refusal resets it.
  auto sign = [&](int keyLength, const uint8_t* msg, uint32_t n, uint8_t* out) {
    int len = 32;
    bool ok = HmacSha256(keyLength, msg, n, out, &len);
    EXPECT_EQ(len, 0);
    return ok;
  };
  const auto* m = reinterpret_cast<const uint8_t*>("m");
  EXPECT_FALSE(sign(25, m, 1, mac));  // longer than the key: would sign with other bytes
  EXPECT_FALSE(sign(0, m, 1, mac));
  EXPECT_FALSE(sign(-1, m, 1, mac));
  EXPECT_FALSE(sign(24, nullptr, 1, mac));
  EXPECT_FALSE(sign(24, m, 1, nullptr));
  // Called directly because sign always passes a length pointer of its own.
  EXPECT_FALSE(HmacSha256(24, m, 1, mac, nullptr));
  EXPECT_EQ(SigningKeyLength(), 24);
  // A provider reporting length 0 and no provider at all must behave alike: signing refused, key
  // length 0.
  SetSigningKeyProvider(&NoKeyProvider);
  EXPECT_FALSE(sign(24, m, 1, mac));
  EXPECT_EQ(SigningKeyLength(), 0);
  SetSigningKeyProvider(nullptr);
  EXPECT_FALSE(sign(24, m, 1, mac));
  EXPECT_EQ(SigningKeyLength(), 0);
}

TEST_F(SigningForm, EmptyMessageSigns) {
  uint8_t mac[32];
  int len = 32;
  // A null message is accepted here because its length is 0; with length 1 it is refused above.
  ASSERT_TRUE(HmacSha256(24, nullptr, 0, mac, &len));
  EXPECT_EQ(Hex(mac, 32), Expected(24, ""));
}
}  // namespace
