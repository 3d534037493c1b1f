// The JWTs themselves, under a key installed by the test: equal to independently made HS256
// JWTs, and every changed, cut or forged one refused by the signature check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "JwtOracle.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/Jwt.h"
#include "nkframe/Sha256.h"

namespace {
// The tests install a signing key and compare nkframe's JWTs with those the oracle makes from the
// same key, user and time. MakeJwt is checked by whole-text equality, which works because HMAC
// gives the same result for the same input. JwtSignedPayload is checked the other way round: it
// gets JWTs made or damaged here and must return the payload or nothing. The fixture sets the key
// provider before each test and removes it afterwards, so no test depends on another's key.
constexpr std::string_view kKey = "N0rkaTestKey-24-chars-ok";  // 24 bytes
constexpr std::string_view kOtherKey = "AnotherKeyOf24Characters";

// Returns the full key length, 24, even when it copies nothing because out is null or capacity is
// too small. A caller must therefore compare the result with its own capacity before using the
// buffer. No NUL is added after the key.
int TestKey(uint8_t* out, int capacity) {
  if (out != nullptr && capacity >= static_cast<int>(kKey.size()))
    std::memcpy(out, kKey.data(), kKey.size());
  return static_cast<int>(kKey.size());
}

class Jwt : public ::testing::Test {
 protected:
  void SetUp() override { SetSigningKeyProvider(&TestKey); }
  void TearDown() override { SetSigningKeyProvider(nullptr); }
};

TEST_F(Jwt, EqualsAnIndependentlyMadeOne) {
  ASSERT_EQ(kKey.size(), 24u);
  struct Case {
    std::string user;  // ANSI bytes
    int32_t iat;
  };
  // The user bytes go into the payload unchanged, so the oracle can build its text from the same
  // string with no conversion. 2147483647 is the largest iat an int32_t can hold.
  const Case cases[] = {
      {"alice", 1700000000},
      {"", 0},
      {"bob.smith-2", -1},  // times before 1970 keep their sign
      {NkStringUtils::ToAnsi(u"张三"), 2147483647},
      {"a?b~c>", 1234567890},  // bytes that give '+' and '/' in standard base64
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    const std::string jwt = nkframe::MakeJwt(c.user, c.iat, 24);
    EXPECT_EQ(jwt, oracle::Jwt(kKey, oracle::Payload(c.user, c.iat)));
    EXPECT_EQ(jwt.find_first_of("+/="), std::string::npos);
    // Every JWT opens with the same header text.
    EXPECT_EQ(jwt.substr(0, jwt.find('.')), "eyJ0eXAiOiJKV1QiLCJhbGciOiJIUzI1NiJ9");
    std::optional<std::string> payload = nkframe::JwtSignedPayload(jwt, 24);
    ASSERT_TRUE(payload);
    EXPECT_EQ(*payload, oracle::Payload(c.user, c.iat));
  }
}

TEST_F(Jwt, ShorterKeyLengthSignsWithThatPrefix) {
  const std::string jwt = nkframe::MakeJwt("alice", 5, 16);
  EXPECT_EQ(jwt, oracle::Jwt(kKey.substr(0, 16), oracle::Payload("alice", 5)));
  // The JWT was signed with the first 16 bytes of the key. Checking it with all 24 gives another
  // HMAC, so the length is part of what both sides must agree on.
  EXPECT_FALSE(nkframe::JwtSignedPayload(jwt, 24));
  // More key than there is signs nothing.
  EXPECT_EQ(nkframe::MakeJwt("alice", 5, 25), "");
  EXPECT_FALSE(nkframe::JwtSignedPayload(jwt, 25));
}

TEST_F(Jwt, NoKeyNoJwt) {
  SetSigningKeyProvider(nullptr);
  EXPECT_EQ(nkframe::MakeJwt("alice", 5, 24), "");
  // The oracle makes this JWT because MakeJwt can't without a key. It is correctly signed, so the
  // missing provider is the only reason for the refusal.
  EXPECT_FALSE(nkframe::JwtSignedPayload(oracle::Jwt(kKey, oracle::Payload("alice", 5)), 24));
}

TEST_F(Jwt, ForgedAndDamagedOnesAreRefused) {
  const std::string good = oracle::Jwt(kKey, oracle::Payload("alice", 1700000000));
  const size_t dot1 = good.find('.');
  const size_t dot2 = good.find('.', dot1 + 1);
  const std::string header = good.substr(0, dot1);
  const std::string payload = good.substr(dot1 + 1, dot2 - dot1 - 1);
  const std::string sig = good.substr(dot2 + 1);
  const std::string input = good.substr(0, dot2);
  std::string stdSig = sig;  // the signature in plain base64 with its padding
  for (char& c : stdSig) c = c == '-' ? '+' : c == '_' ? '/' : c;
  // The 32 bytes of the HMAC take 43 base64 characters without padding, so exactly one '=' fills
  // them up to 44.
  stdSig += "=";
  struct Case {
    const char* what;
    std::string jwt;
  };
  std::vector<Case> cases = {
      {"empty", ""},
      {"no dots", header + payload + sig},
      {"one dot", header + "." + payload + sig},
      {"only dots", ".."},
      {"empty header and payload", ".." + sig},
      {"empty signature", input + "."},
      {"alg none with an empty signature",
       oracle::Base64Url(R"({"typ":"JWT","alg":"none"})") + "." + payload + "."},
      {"another header under the old signature",
       oracle::Base64Url(R"({"alg":"none"})") + "." + payload + "." + sig},
      {"signed with another key", oracle::Jwt(kOtherKey, oracle::Payload("alice", 1700000000))},
      {"payload swapped under the old signature",
       header + "." + oracle::Base64Url(oracle::Payload("admin", 1700000000)) + "." + sig},
      {"padding on the signature", good + "="},
      {"signature in plain base64", input + "." + stdSig},
      {"one character more", good + "A"},
      {"a fourth part", good + ".x"},
      {"signature doubled", good + sig},
      {"upper-cased signature", input + "." +
                                    [&] {
                                      std::string s = sig;
                                      for (char& c : s)
                                        c = static_cast<char>(
                                            std::toupper(static_cast<unsigned char>(c)));
                                      // If upper-casing changed nothing, the text would still be
                                      // the valid signature, so an extra character makes sure that
                                      // the case is a damaged one.
                                      return s == sig ? s + "x" : s;
                                    }()},
      {"spaces around", " " + good + " "},
      {"a line break at the end", good + "\n"},
      {"HMAC of the payload alone", header + "." + payload + "." + oracle::Hs256(kKey, payload)},
      {"HMAC without the dot",
       header + "." + payload + "." + oracle::Hs256(kKey, header + payload)},
  };
  // Every single changed character of the signature.
  for (size_t i = 0; i < sig.size(); ++i) {
    std::string s = sig;
    // Choosing 'B' where 'A' already stands guarantees a real change. In the last place, going
    // from 'A' to 'B' would alter only the two bits that carry no HMAC data, and even that must be
    // refused.
    s[i] = s[i] == 'A' ? 'B' : 'A';
    cases.push_back({"changed signature character", input + "." + s});
  }
  // Every cut of the whole text.
  for (size_t n = 0; n < good.size(); ++n) cases.push_back({"truncated", good.substr(0, n)});
  // The 20 cases written out above don't reach 40 by themselves, so this fails if the two loops
  // added nothing.
  ASSERT_GE(cases.size(), 40u);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.jwt);
    const std::string copy = c.jwt;  // its own buffer, so ASan sees any read past the end
    EXPECT_FALSE(nkframe::JwtSignedPayload(copy, 24));
  }
  // The undamaged JWT must still pass; otherwise a check that refuses everything would satisfy the
  // loop above.
  EXPECT_TRUE(nkframe::JwtSignedPayload(good, 24));
}

TEST_F(Jwt, SignedPayloadThatIsNoBase64ReadsEmpty) {
  const std::string header = oracle::Base64Url(oracle::kHeader);
  struct Case {
    const char* what;
    std::string payloadPart;
    std::string expected;
  };
  // Each part is signed exactly as it stands, so the signature holds and a payload must come back,
  // even if it is empty. Example: in "ab-c" the characters have the values 26, 27, 62 and 28,
  // whose 24 bits are the bytes 69 BF 9C. With '_', value 63, the last byte becomes DC.
  const Case cases[] = {
      {"a character outside the alphabet", "eyJ1*2VyIjoiYSJ9", ""},
      {"'-' is the url form of '+'", "ab-c", "\x69\xBF\x9C"},
      {"'_' is the url form of '/'", "ab_c", "\x69\xBF\xDC"},
      {"padding stops the decoding", "YWI=", "ab"},
      {"empty payload", "", ""},
      {"no padding needed", "YWI", "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<std::string> p =
        nkframe::JwtSignedPayload(oracle::JwtOfParts(kKey, header, c.payloadPart), 24);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, c.expected);
  }
}
}  // namespace
