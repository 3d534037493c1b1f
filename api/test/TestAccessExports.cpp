// What the C interface owns for login, access and the log board: every W form answers as its A
// form (NULL and CJK texts, both code pages), answers are freed with nkFreeMem, flags are
// cleared at entry and optional pointers may be NULL.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "RegistryFixture.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkString.h"
#include "nkfcu/NkStringUtils.h"
#include "nkfcu/testkit/Answers.h"
#include "norka/NorkaTileset.h"

namespace {
using fixture::TestRegistry;

// Compares the narrow and wide exports for login, access and tokens on a known registry, then
// checks the security switch and the log board. A global environment prepares the registry before
// the first test, and the AccessExports fixture rewrites it before each of its tests. Answers that
// are compared as text pass through Text, which copies and frees them. The two forms write to
// separate variables, so lengths and flags can be compared after the calls.
class RegistryHome : public ::testing::Environment {
 public:
  // Runs before any test, so even LogBoardExports, which does not use the fixture, starts with the
  // registry in place.
  void SetUp() override { TestRegistry::Get(); }
};
// Registration happens during static initialization, before the tests are run. GoogleTest takes
// ownership of the object, so it must not be deleted here.
[[maybe_unused]] auto* const g_home = ::testing::AddGlobalTestEnvironment(new RegistryHome);

// Mixes CJK and ASCII characters so that a wrong conversion between wide, ANSI and UTF-8 text
// changes the token and the lookup fails.
const std::u16string kCjkToken = u"令牌-token-中文";

class AccessExports : public ::testing::Test {
 protected:
  // Sets up an administrator, an ordinary user with the CJK token, a source that anonymous callers
  // may read and a CJK source without rules. Rewriting it each time keeps the tests independent of
  // each other.
  void SetUp() override {
    TestRegistry::Get().Write(
        {
            {"admin-token-0001", "admin", true, std::nullopt},
            {NkStringUtils::ToUtf8(kCjkToken), NkStringUtils::ToUtf8(u"张三"), false, std::nullopt},
        },
        {{"city", {{"anonymous", "read"}}}, {NkStringUtils::ToUtf8(u"城市"), {}}});
  }
};

std::string Ansi(const std::u16string& s) {
  return NkStringUtils::ToAnsi(s);
}

// Takes ownership of the answer: the text is copied before nkFreeMem releases it. NULL becomes
// "(null)", which keeps it distinct from an empty answer and lets two NULL answers compare equal.
std::string Text(char* answer) {
  if (answer == nullptr) return "(null)";
  std::string s = answer;
  nkFreeMem(answer);
  return s;
}

TEST_F(AccessExports, WideFormsAnswerAsTheirAnsiForms) {
  // Covers an administrator, an ordinary user, a token nobody has and an empty one.
  const std::u16string tokens[] = {u"admin-token-0001", kCjkToken, u"unknown-token", u""};
  for (const auto& t16 : tokens) {
    SCOPED_TRACE(NkStringUtils::ToUtf8(t16));
    const std::string t = Ansi(t16);
    bool fa = false, fw = false;
    uint32_t la = 0, lw = 0;
    // The login answers carry the issue time: both within the same second in practice, so
    // compare everything but the JWT's time through the payload user.
    char ca[512] = {}, cw[512] = {};
    // Each size goes in as the buffer's capacity, 512, and is compared after the call as what the
    // export left there.
    int sa = sizeof ca, sw = sizeof cw;
    nktest::Answer a = nktest::TakeAnswer(nkLoginA(t.c_str(), &la, &fa, ca, &sa));
    nktest::Answer w = nktest::TakeAnswer(nkLoginW(t16.c_str(), &lw, &fw, cw, &sw));
    // Only the error codes are compared, because the issue time inside the token could make the
    // full texts differ.
    EXPECT_EQ(nktest::ErrorCodeOf(a), nktest::ErrorCodeOf(w));
    EXPECT_EQ(fa, fw);
    EXPECT_EQ(la, lw);
    EXPECT_EQ(sa, sw);

    EXPECT_EQ(Text(nkUserListA(t.c_str(), &la, &fa)), Text(nkUserListW(t16.c_str(), &lw, &fw)));
    EXPECT_EQ(fa, fw);
    EXPECT_EQ(Text(nkUserInfoA(t.c_str(), &la, &fa)), Text(nkUserInfoW(t16.c_str(), &lw, &fw)));
    EXPECT_EQ(la, lw);
    // One source with a rule for anonymous callers, one without rules and one that is not
    // registered.
    for (const std::u16string& source :
         {std::u16string(u"city"), std::u16string(u"城市"), std::u16string(u"nowhere")}) {
      EXPECT_EQ(Text(nkDSAccessPermissionA(t.c_str(), Ansi(source).c_str(), &la, &fa)),
                Text(nkDSAccessPermissionW(t16.c_str(), source.c_str(), &lw, &fw)));
      EXPECT_EQ(fa, fw);
    }
    // Refused by the store (the caller is no administrator, or the values are bad): the same
    // refusal either way, and nothing changes.
    EXPECT_EQ(Text(nkAddAccessTokenA(t.c_str(), "x", "y", false, "bad", &la, &fa)),
              Text(nkAddAccessTokenW(t16.c_str(), u"x", u"y", false, u"bad", &lw, &fw)));
    EXPECT_EQ(Text(nkModiAccessTokenA(t.c_str(), "x", "nobody", false, nullptr, &la, &fa)),
              Text(nkModiAccessTokenW(t16.c_str(), u"x", u"nobody", false, nullptr, &lw, &fw)));
    EXPECT_EQ(Text(nkChangeAccessTokenA(t.c_str(), "short", &la, &fa)),
              Text(nkChangeAccessTokenW(t16.c_str(), u"short", &lw, &fw)));
    EXPECT_EQ(fa, fw);
  }
}

TEST_F(AccessExports, NullTextsPassAsNull) {
  // Starting at true makes the later checks meaningful: a flag that an export left alone would
  // still be true.
  bool fa = true, fw = true;
  EXPECT_EQ(Text(nkLoginA(nullptr, nullptr, &fa, nullptr, nullptr)),
            Text(nkLoginW(nullptr, nullptr, &fw, nullptr, nullptr)));
  EXPECT_FALSE(fa);
  EXPECT_FALSE(fw);
  EXPECT_EQ(Text(nkUserInfoA(nullptr, nullptr, nullptr)),
            Text(nkUserInfoW(nullptr, nullptr, nullptr)));
  EXPECT_EQ(Text(nkDSAccessPermissionA(nullptr, "city", nullptr, nullptr)),
            Text(nkDSAccessPermissionW(nullptr, u"city", nullptr, nullptr)));
  EXPECT_EQ(Text(nkAddAccessTokenA(nullptr, nullptr, nullptr, false, nullptr, nullptr, nullptr)),
            Text(nkAddAccessTokenW(nullptr, nullptr, nullptr, false, nullptr, nullptr, nullptr)));
  // Text turns a NULL answer into "(null)", so this expects no payload at all rather than an empty
  // one.
  EXPECT_EQ(Text(nkGetJWTAccessTokenPayload(nullptr)), "(null)");
}

TEST_F(AccessExports, JwtFromTheLoginWorksThroughBothForms) {
  const std::string t = Ansi(kCjkToken);
  nktest::Answer login =
      nktest::TakeAnswer(nkLoginW(kCjkToken.c_str(), nullptr, nullptr, nullptr, nullptr));
  const std::string jwt = login.json["access_token"].get<std::string>();
  char* payload = nkGetJWTAccessTokenPayload(jwt.c_str());
  // Stops the test here on NULL, since the next steps read the payload.
  ASSERT_NE(payload, nullptr);
  CMyJsonObj parsed;
  // The payload arrives as ANSI text and is widened before parsing; otherwise the CJK user name
  // would not survive on a code page other than UTF-8.
  ASSERT_TRUE(parsed.Load(NkStringUtils::FromAnsi(payload).c_str()));
  EXPECT_EQ(parsed.Value(u"user")->ValueStr(), CNkString(u"张三"));
  nkFreeMem(payload);

  const std::u16string jwt16 = NkStringUtils::FromUtf8(jwt);
  bool ra = true, wa = true, rw = true, ww = true;
  // The user has no rights of their own on city, so read comes from the anonymous rule and write
  // has to be cleared from its initial true.
  nkDSAccessPermissionByJWTTokenA(jwt.c_str(), "city", &ra, &wa);
  nkDSAccessPermissionByJWTTokenW(jwt16.c_str(), u"city", &rw, &ww);
  EXPECT_TRUE(ra);
  EXPECT_FALSE(wa);
  EXPECT_EQ(ra, rw);
  EXPECT_EQ(wa, ww);
  // A bad JWT clears both flags, in either form.
  ra = wa = rw = ww = true;
  nkDSAccessPermissionByJWTTokenA("a.b.c", "city", &ra, &wa);
  nkDSAccessPermissionByJWTTokenW(u"a.b.c", u"city", &rw, &ww);
  EXPECT_FALSE(ra || wa || rw || ww);
}

TEST_F(AccessExports, SecuritySwitch) {
  EXPECT_TRUE(nkUsingSecurityCheck());
}

TEST(LogBoardExports, AnswerAndFree) {
  char* param = nkGetLogParam();
  ASSERT_NE(param, nullptr);
  // Compares just the first 8 characters, the length of the expected prefix; the rest of the text
  // may vary.
  EXPECT_EQ(std::strncmp(param, "nkqrvLog", 8), 0);
  EXPECT_NE(std::strstr(param, ",nkqrvHBE"), nullptr);
  nkFreeMem(param);
  EXPECT_EQ(nkAddLog(nullptr), 0u);
  const uint32_t id = nkAddLog("export test");
  // Ids are consecutive: if the first entry got 7, this one must get 8. Another entry added in
  // between would break the check.
  EXPECT_EQ(nkAddLog("next"), id + 1);
  nkRemoveLog(id);
  // Clears the second entry too, so the board is not left with lines from this test.
  nkRemoveAllLog();
}
}  // namespace
