// Login and the JWT check against a real registry: the login answer and cookie, the size-query
// rule of the cookie buffer, and a table of JWTs that must grant nothing (forged, damaged, of an
// unknown or expired user, too old), beside the ones that grant what the data source allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "JwtOracle.h"
#include "RegistryFixture.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkStringUtils.h"
#include "nkfcu/testkit/Answers.h"
#include "nkfcu/testkit/Scoped.h"
#include "nkframe/Access.h"
#include "nkframe/Login.h"

namespace {
using fixture::TestRegistry;
// The fake clock, the oracle's payloads and the record expiries all start from this one instant,
// so whole JWT texts can be compared byte for byte.
constexpr int64_t kNow = 1700000000;
constexpr int64_t kMaxAge = 12 * 3600;

class RegistryHome : public ::testing::Environment {
 public:
  // The returned object is dropped on purpose: the call makes the first use of the registry happen
  // before any test or fixture runs.
  void SetUp() override { TestRegistry::Get(); }
};
// googletest takes ownership of the environment and deletes it, so nothing here may delete g_home.
[[maybe_unused]] auto* const g_home = ::testing::AddGlobalTestEnvironment(new RegistryHome);

// Reads the key from the registry, so a JWT made by the oracle carries the signature that the code
// under test expects.
std::string Key() {
  return TestRegistry::Get().SigningKey();
}

// Each test starts from the same users and sources, because SetUp writes the store anew; a test
// may therefore rewrite the store without spoiling the next one.
class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The users cover the cases that matter: an administrator without expiry, an editor with one
    // hour left, one who expired 10 seconds ago, and a non-ASCII name that no source lists. "city"
    // lets anonymous callers read and the editor write, while "closed" denies both anonymous and
    // authenticated callers.
    TestRegistry::Get().Write(
        {
            {"admin-token-0001", "admin", true, std::nullopt},
            {"editor-token-0002", "editor", false, uint32_t(kNow + 3600)},
            {"retired-token-003", "retired", false, uint32_t(kNow - 10)},
            {"zhang-token-0004", NkStringUtils::ToUtf8(u"张三"), false, std::nullopt},
        },
        {{"city", {{"anonymous", "read"}, {"users", {{"editor", "write"}}}}},
         {"closed", {{"anonymous", "none"}, {"authenticated", "none"}}}});
  }
  // As a member it is constructed before SetUp runs, so the clock already stands at kNow when the
  // store is written, and it lasts until the test object is destroyed.
  nktest::ScopedFakeClock m_clock{kNow};
};

// The exact header line expected from Login, line end included; its length also gives the buffer
// size that the size query must report.
std::string Cookie(const std::string& jwt) {
  return "Set-Cookie: access_token=" + jwt + "; Path=/;\r\n";
}

TEST_F(LoginTest, AnswersTheJwtAndTheCookie) {
  uint32_t len = 0;
  bool found = false;
  char cookie[512];
  int size = sizeof cookie;
  nktest::Answer a =
      nktest::TakeAnswer(nkframe::Login("admin-token-0001", &len, &found, cookie, &size));
  // Built by the oracle and not taken from the answer, so this checks the signature and the
  // payload text too. It matches only because the clock stands still at kNow.
  const std::string jwt = oracle::Jwt(Key(), oracle::Payload("admin", kNow));
  EXPECT_EQ(a.text, R"({"access_token":")" + jwt + R"(","Error":{"ErrorCode":0}})");
  // The reported length counts the terminating NUL.
  EXPECT_EQ(len, a.text.size() + 1);
  EXPECT_TRUE(found);
  EXPECT_EQ(std::string(cookie), Cookie(jwt));
  EXPECT_EQ(size, int{sizeof cookie});  // left as passed
}

TEST_F(LoginTest, NonAsciiUserNamesTravelInTheAnsiPage) {
  nktest::Answer a =
      nktest::TakeAnswer(nkframe::Login("zhang-token-0004", nullptr, nullptr, nullptr, nullptr));
  // The store was given this name in UTF-8, but the payload must carry it in the ANSI code page,
  // so the expected bytes depend on the page of the machine.
  const std::string user = NkStringUtils::ToAnsi(u"张三");
  const std::string jwt = a.json["access_token"].get<std::string>();
  EXPECT_EQ(jwt, oracle::Jwt(Key(), oracle::Payload(user, kNow)));
  char* payload = nkframe::GetJwtPayload(jwt.c_str());
  ASSERT_NE(payload, nullptr);
  EXPECT_EQ(std::string(payload), oracle::Payload(user, kNow));
  // GetJwtPayload hands its text to the caller, who gives it back through nkFreeMem.
  nkFreeMem(payload);
}

TEST_F(LoginTest, FailuresAndTheCookieSize) {
  const std::string jwt = oracle::Jwt(Key(), oracle::Payload("admin", kNow));
  // The extra byte is the terminating NUL, so a buffer of exactly this size succeeds and one byte
  // less fails.
  const int cookieNeed = static_cast<int>(Cookie(jwt).size()) + 1;
  struct Case {
    const char* what;
    const char* token;
    bool withBuffer;
    int sizeIn;  // -99: no size pointer
    int code;
    bool found;
    int sizeOut;
    bool cleared;  // cookieBuf[0] set to NUL
  };
  // On success without enough room, the size comes back as cookieNeed and a given buffer is
  // emptied. On failure there is no cookie: a size query answers 1, room for the NUL alone, while
  // a given buffer leaves the size as passed and is emptied only if its size is above zero.
  // Without a size pointer the buffer is not touched.
  const Case cases[] = {
      {"size query on success", "admin-token-0001", false, 0, 0, true, cookieNeed, false},
      {"buffer one short", "admin-token-0001", true, cookieNeed - 1, 0, true, cookieNeed, true},
      {"buffer exactly right", "admin-token-0001", true, cookieNeed, 0, true, cookieNeed, false},
      {"no size pointer", "admin-token-0001", true, -99, 0, true, -99, false},
      {"unknown token, size query", "no-such-token", false, 0, 2, false, 1, false},
      {"unknown token, buffer kept", "no-such-token", true, 64, 2, false, 64, true},
      {"NULL token", nullptr, false, 0, 2, false, 1, false},
      {"expired token", "retired-token-003", false, 77, 15, true, 1, false},
      {"expired token, zero size", "retired-token-003", true, 0, 15, true, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The fill of 'x' tells an untouched buffer from one that Login set to NUL.
    std::vector<char> buffer(static_cast<size_t>(cookieNeed) + 8, 'x');
    int size = c.sizeIn;
    // Starts as the opposite of the expected answer, so the check fails if Login does not write
    // the flag.
    bool found = !c.found;
    uint32_t len = 0;
    nktest::Answer a = nktest::TakeAnswer(nkframe::Login(c.token, &len, &found,
                                                         c.withBuffer ? buffer.data() : nullptr,
                                                         c.sizeIn == -99 ? nullptr : &size));
    EXPECT_EQ(nktest::ErrorCodeOf(a), c.code);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(len, a.text.size() + 1);
    EXPECT_EQ(size, c.sizeOut);
    // The size test also keeps out the row without a size pointer, since -99 is below cookieNeed;
    // that row ends in the last branch, which expects the 'x' to be still there.
    if (c.code == 0 && c.withBuffer && c.sizeIn >= cookieNeed) {
      EXPECT_EQ(std::string(buffer.data()), Cookie(jwt));
    } else if (c.cleared) {
      EXPECT_EQ(buffer[0], '\0');
    } else if (c.withBuffer) {
      EXPECT_EQ(buffer[0], 'x');
    }
  }
  nktest::Answer bad =
      nktest::TakeAnswer(nkframe::Login("no-such-token", nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(bad.text, R"({"Error":{"ErrorCode":2,"DisplayText":"错误的用户名或密码"}})");
  nktest::Answer expired =
      nktest::TakeAnswer(nkframe::Login("retired-token-003", nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(expired.text, R"({"Error":{"ErrorCode":15,"DisplayText":"用户已过期失效"}})");
}

struct Rights {
  bool read, write;
  // Lets EXPECT_EQ compare both flags at once.
  bool operator==(const Rights&) const = default;
};
Rights RightsOf(const char* jwt, const char* source) {
  // Both flags start as true, so a refusal shows only if the call really writes false into them.
  Rights r{true, true};
  nkframe::DSAccessPermissionByJwt(jwt, source, &r.read, &r.write);
  return r;
}

TEST_F(LoginTest, ValidJwtsGrantWhatTheDataSourceAllows) {
  const std::string admin = oracle::Jwt(Key(), oracle::Payload("admin", kNow));
  // A minute old, so its time differs from the clock's and a valid JWT need not be brand new.
  const std::string editor = oracle::Jwt(Key(), oracle::Payload("editor", kNow - 60));
  const std::string zhang =
      oracle::Jwt(Key(), oracle::Payload(NkStringUtils::ToAnsi(u"张三"), kNow));
  struct Case {
    const char* what;
    const char* jwt;
    const char* source;
    Rights rights;
  };
  // The administrator passes even the closed source, but not a source that does not exist. The
  // third user is in no list of "city" and gets just the read right that anonymous callers have.
  const Case cases[] = {
      {"administrator", admin.c_str(), "city", {true, true}},
      {"listed user", editor.c_str(), "city", {true, true}},
      {"authenticated user", zhang.c_str(), "city", {true, false}},
      {"no JWT: anonymous", nullptr, "city", {true, false}},
      {"closed source, plain user", editor.c_str(), "closed", {false, false}},
      {"closed source, administrator", admin.c_str(), "closed", {true, true}},
      {"closed source, anonymous", nullptr, "closed", {false, false}},
      {"no such source", admin.c_str(), "nowhere", {false, false}},
      {"NULL source", admin.c_str(), nullptr, {false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RightsOf(c.jwt, c.source), c.rights);
  }
  // The flags may be left out.
  nkframe::DSAccessPermissionByJwt(admin.c_str(), "city", nullptr, nullptr);
}

TEST_F(LoginTest, InvalidJwtsGrantNothing) {
  const std::string key = Key();
  // Made for a known user who has not expired, so a refusal of its altered copies comes from the
  // alteration alone.
  const std::string good = oracle::Jwt(key, oracle::Payload("editor", kNow));
  const std::string header = oracle::Base64Url(oracle::kHeader);
  // Signs any payload correctly, so these cases get past the signature check and are judged by
  // their content.
  const auto signedPayload = [&](std::string_view payload) { return oracle::Jwt(key, payload); };
  struct Case {
    const char* what;
    std::string jwt;
    nkframe::JwtVerdict verdict;
  };
  using V = nkframe::JwtVerdict;
  // The expected verdicts also fix the order of the checks: fewer than two dots is Malformed, then
  // the signature is judged, and only then the JSON, the user and the time. "alg none" therefore
  // ends at BadSignature, although its payload names the administrator.
  std::vector<Case> cases = {
      {"empty text", "", V::Malformed},
      {"no dots", "abc", V::Malformed},
      {"one dot", header + ".abc", V::Malformed},
      {"only dots", "..", V::BadSignature},
      {"empty signature", good.substr(0, good.rfind('.') + 1), V::BadSignature},
      {"alg none, empty signature",
       oracle::Base64Url(R"({"alg":"none","typ":"JWT"})") + "." +
           oracle::Base64Url(oracle::Payload("admin", kNow)) + ".",
       V::BadSignature},
      {"other key", oracle::Jwt("AnotherKeyOf24Characters", oracle::Payload("admin", kNow)),
       V::BadSignature},
      {"padded signature", good + "=", V::BadSignature},
      {"overlong", good + good, V::BadSignature},
      {"changed first signature byte",
       [&] {
         std::string s = good;
         size_t i = s.rfind('.') + 1;
         // Swaps in another letter of the base64url alphabet, so the text keeps its length and
         // form and only the signature value is wrong.
         s[i] = s[i] == 'Q' ? 'R' : 'Q';
         return s;
       }(),
       V::BadSignature},
      {"changed payload byte",
       [&] {
         std::string s = good;
         // Index of the payload's third character; the signature stays as it was and no longer
         // fits the changed payload.
         size_t i = s.find('.') + 3;
         s[i] = s[i] == 'Q' ? 'R' : 'Q';
         return s;
       }(),
       V::BadSignature},
      {"non-JSON payload", signedPayload("user=admin"), V::NotJson},
      {"empty payload", oracle::JwtOfParts(key, header, ""), V::NotJson},
      {"payload not base64", oracle::JwtOfParts(key, header, "e*J9"), V::NotJson},
      {"payload an array", signedPayload(R"(["admin"])"), V::NotJson},
      {"payload cut JSON", signedPayload(R"({"user":"admin")"), V::NotJson},
      {"no user", signedPayload(R"({"iat":1700000000})"), V::NoUser},
      {"user a number", signedPayload(R"({"user":7,"iat":1700000000})"), V::NoUser},
      {"user null", signedPayload(R"({"user":null,"iat":1700000000})"), V::NoUser},
      {"unknown user", signedPayload(oracle::Payload("ghost", kNow)), V::UnknownUser},
      {"empty user", signedPayload(oracle::Payload("", kNow)), V::UnknownUser},
      {"user name in other case (the store ignores case)",
       signedPayload(oracle::Payload("EDITOR", kNow)), V::Valid},
      {"expired user", signedPayload(oracle::Payload("retired", kNow)), V::ExpiredUser},
      {"too old by one second", signedPayload(oracle::Payload("editor", kNow - kMaxAge - 1)),
       V::TooOld},
      {"just within the age", signedPayload(oracle::Payload("editor", kNow - kMaxAge)), V::Valid},
      {"no time", signedPayload(R"({"user":"editor"})"), V::TooOld},
      {"time as text", signedPayload(R"({"user":"editor","iat":"1700000000"})"), V::TooOld},
      {"time beyond 32 bits", signedPayload(R"({"user":"editor","iat":1e300})"), V::TooOld},
      {"time negative", signedPayload(R"({"user":"editor","iat":-5})"), V::TooOld},
  };
  // Every cut of a good JWT.
  for (size_t n = 0; n < good.size(); ++n) {
    // Counts the dots among the first n characters. A cut before the second dot lacks a part and
    // is Malformed; from the second dot on, all three parts exist but the signature is empty or
    // too short.
    const size_t dots = static_cast<size_t>(std::count(good.begin(), good.begin() + n, '.'));
    cases.push_back({"truncated", good.substr(0, n), dots < 2 ? V::Malformed : V::BadSignature});
  }
  ASSERT_GE(cases.size(), 40u);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.jwt);
    const std::string copy = c.jwt;
    EXPECT_EQ(nkframe::VerifyJwt(copy.c_str()).verdict, c.verdict);
    char* payload = nkframe::GetJwtPayload(copy.c_str());
    const Rights rights = RightsOf(copy.c_str(), "city");
    if (c.verdict == V::Valid) {
      EXPECT_NE(payload, nullptr);
      EXPECT_TRUE(rights.read);
    } else {
      EXPECT_EQ(payload, nullptr);
      // Even where anonymous callers may read, a bad JWT gets nothing.
      EXPECT_EQ(rights, (Rights{false, false}));
    }
    // In the refused cases payload is null here, so nkFreeMem has to accept null.
    nkFreeMem(payload);
  }
  EXPECT_EQ(nkframe::GetJwtPayload(nullptr), nullptr);
}

TEST_F(LoginTest, AJwtEndsWithItsUsersRecord) {
  nktest::Answer a =
      nktest::TakeAnswer(nkframe::Login("editor-token-0002", nullptr, nullptr, nullptr, nullptr));
  const std::string jwt = a.json["access_token"].get<std::string>();
  EXPECT_EQ(RightsOf(jwt.c_str(), "city"), (Rights{true, true}));
  // The record expires an hour later: from then on the JWT grants nothing.
  m_clock.Set(kNow + 3600, 5000000);
  // The clock stands exactly at the record's expiry, so the last valid second is the one before
  // it. The JWT itself is only 3600 seconds old, far below the 43200 allowed, which leaves the
  // user record as the reason for the refusal.
  EXPECT_EQ(nkframe::VerifyJwt(jwt.c_str()).verdict, nkframe::JwtVerdict::ExpiredUser);
  EXPECT_EQ(RightsOf(jwt.c_str(), "city"), (Rights{false, false}));
  // A user removed from the store takes the JWT along.
  m_clock.Set(kNow, 5000000);
  // With the clock back at kNow the expiry no longer plays a part; the new store lacks the editor,
  // so the verdict must change to UnknownUser.
  TestRegistry::Get().Write({{"admin-token-0001", "admin", true, std::nullopt}}, {{"city", {}}});
  EXPECT_EQ(nkframe::VerifyJwt(jwt.c_str()).verdict, nkframe::JwtVerdict::UnknownUser);
}

TEST(JwtAge, Limits) {
  struct Case {
    int64_t iat, now, maxAge;
    bool allowed;
  };
  // The limit itself still passes: 43300 - 100 is 43200 and is allowed, while 43301 - 100 is 43201
  // and is not.
  const Case cases[] = {
      {100, 100, 43200, true},    {100, 43300, 43200, true},
      {100, 43301, 43200, false}, {100, 99999999, 0, true},  // 0: no limit
      {100, 99999999, -1, true},                             // negative reads as no limit
      {200, 100, 43200, true},  // issued in the future (a clock set back): not too old
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now - c.iat);
    EXPECT_EQ(nkframe::JwtAgeAllowed(c.iat, c.now, c.maxAge), c.allowed);
  }
  // This test writes no registry. googletest runs the tests of a suite together, so in the usual
  // order all LoginTest cases come first, and the last of them leaves the age unset.
  EXPECT_EQ(nkframe::JwtMaxAgeSeconds(), 12 * 3600);
}
}  // namespace

// The maximum age is the registry's setting: a JWT from two hours ago passes the default,
// fails a one-hour limit, and a limit of 0 lets a month-old JWT through.
TEST_F(LoginTest, TheMaximumAgeIsTheRegistrysSetting) {
  const std::string twoHoursOld = oracle::Jwt(Key(), oracle::Payload("admin", kNow - 7200));
  const std::string monthOld = oracle::Jwt(Key(), oracle::Payload("admin", kNow - 30 * 86400));
  struct Case {
    std::optional<int64_t> setting;
    nkframe::JwtVerdict twoHours, month;
  };
  // The ages are 7200 and 2592000 seconds. Under 3600 both are too old, under 0 neither is, and
  // under the default of 43200 only the older one fails.
  const Case cases[] = {
      {3600, nkframe::JwtVerdict::TooOld, nkframe::JwtVerdict::TooOld},
      {0, nkframe::JwtVerdict::Valid, nkframe::JwtVerdict::Valid},
      {std::nullopt, nkframe::JwtVerdict::Valid, nkframe::JwtVerdict::TooOld},  // last: default
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting ? std::to_string(*c.setting) : "default");
    // The store is rewritten within one process, so each verdict below must follow the setting
    // just written and not one remembered from the row before.
    TestRegistry::Get().Write({{"admin-token-0001", "admin", true, std::nullopt}}, {{"city", {}}},
                              true, c.setting);
    EXPECT_EQ(nkframe::VerifyJwt(twoHoursOld.c_str()).verdict, c.twoHours);
    EXPECT_EQ(nkframe::VerifyJwt(monthOld.c_str()).verdict, c.month);
  }
}
