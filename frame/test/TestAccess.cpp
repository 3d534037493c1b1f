// Users, tokens and data-source rights against a real registry: the user list (administrators
// only, newest first, expired ones included), the caller's own user object, the rights of a token
// on a data source, and adding, modifying and changing tokens through the store's rules.
#include <gtest/gtest.h>

#include <string>

#include "RegistryFixture.h"
#include "nkfcu/NkTimeUtils.h"
#include "nkfcu/testkit/Answers.h"
#include "nkfcu/testkit/Scoped.h"
#include "nkframe/Access.h"
#include "nkframe/Login.h"

namespace {
using fixture::TestRegistry;
// The tests call the nkframe access functions against a registry that the fixture rewrites before
// each test, then compare the JSON answers, mostly as whole text, so member order counts too. The
// expected dates come from the same formatter, which leaves the tests to check where a date
// appears and not how it is spelled. Beside the answer, the calls report a length and a found
// flag. That flag says whether the store knows the token, which is a different matter from whether
// the request was granted.
constexpr int64_t kNow = 1700000000;
constexpr uint32_t kLater = 1800000000;

// Runs once, ahead of the first test's SetUp, because TestRegistry::Get has to make the install
// folder before anything reaches the core.
class RegistryHome : public ::testing::Environment {
 public:
  void SetUp() override { TestRegistry::Get(); }
};
// Registered during static initialisation, so it is in place before the tests are run. GoogleTest
// takes ownership of the environment and deletes it, so nothing here may delete g_home.
[[maybe_unused]] auto* const g_home = ::testing::AddGlobalTestEnvironment(new RegistryHome);

class AccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Writing the registry anew for each test keeps tokens added, or a security switch turned off,
    // by one test out of the next. The third token expires at kNow - 1, one second before the
    // clock the fixture sets, so it is just past its date. The order of the entries matters as
    // well: the user list is expected in the reverse of it.
    TestRegistry::Get().Write(
        {
            {"admin-token-0001", "admin", true, std::nullopt},
            {"editor-token-0002", "editor", false, kLater},
            {"old-admin-token-3", "oldadmin", true, uint32_t(kNow - 1)},
        },
        {{"city", {{"anonymous", "read"}, {"users", {{"editor", "write"}}}}}});
  }
  nktest::ScopedTimeZone m_zone{"UTC"};
  nktest::ScopedFakeClock m_clock{kNow};
};

// Keeps only the text, for comparing an answer as a whole. Tests that need a single field call
// nktest::TakeAnswer themselves and read its json member.
std::string Take(char* answer) {
  return nktest::TakeAnswer(answer).text;
}

TEST_F(AccessTest, UserListIsNewestFirstForAdministratorsOnly) {
  uint32_t len = 0;
  bool found = false;
  char* answer = nkframe::UserList("admin-token-0001", &len, &found);
  const std::string text = Take(answer);
  // The reported length counts the closing NUL, so it is one more than the size of the text.
  EXPECT_EQ(len, text.size() + 1);
  EXPECT_TRUE(found);
  const std::string oldDate = NkTimeUtils::FormatTime(kNow - 1).ToUtf8();
  const std::string editorDate = NkTimeUtils::FormatTime(kLater).ToUtf8();
  // Written as admin, editor, oldadmin and expected back as oldadmin, editor, admin. The entry for
  // admin was written without an expiry, and then the expiry_date member is left out altogether,
  // not set to null.
  EXPECT_EQ(text,
            R"({"Error":{"ErrorCode":0},"users":[{"user":"oldadmin","admin":true,"expiry_date":")" +
                oldDate + R"("},{"user":"editor","admin":false,"expiry_date":")" + editorDate +
                R"("},{"user":"admin","admin":true}]})");

  // One text serves all four refusals below, so a caller can't tell from the answer why it was
  // refused; only the found flag differs.
  const std::string refused =
      R"({"Error":{"ErrorCode":2,"DisplayText":"无效的token，或者没有管理员权限"}})";
  struct Case {
    const char* what;
    const char* token;
    bool found;
  };
  const Case cases[] = {
      {"not an administrator", "editor-token-0002", true},
      {"expired administrator", "old-admin-token-3", true},
      {"unknown token", "nobody-token-000", false},
      {"NULL token", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts as the opposite of the expected value, so a call that never writes the flag fails the
    // check.
    bool f = !c.found;
    // The length slot is optional: passing nullptr for it must not change the answer.
    EXPECT_EQ(Take(nkframe::UserList(c.token, nullptr, &f)), refused);
    EXPECT_EQ(f, c.found);
  }
}

TEST_F(AccessTest, UserInfoShowsTheCallersOwnRecord) {
  struct Case {
    const char* what;
    const char* token;
    std::string answer;
    bool found;
  };
  // An expired token may still read its own record, although the same token is refused the user
  // list. An unknown token and a NULL one get the same error, and its text is shorter than the
  // user list's because no administrator right is involved.
  const Case cases[] = {
      {"no expiry date", "admin-token-0001",
       R"({"Error":{"ErrorCode":0},"user":"admin","admin":true})", true},
      {"with expiry date", "editor-token-0002",
       R"({"Error":{"ErrorCode":0},"user":"editor","admin":false,"expiry_date":")" +
           NkTimeUtils::FormatTime(kLater).ToUtf8() + R"("})",
       true},
      // The expired administrator still sees itself.
      {"expired", "old-admin-token-3",
       R"({"Error":{"ErrorCode":0},"user":"oldadmin","admin":true,"expiry_date":")" +
           NkTimeUtils::FormatTime(kNow - 1).ToUtf8() + R"("})",
       true},
      {"unknown", "nobody-token-000", R"({"Error":{"ErrorCode":2,"DisplayText":"无效的token"}})",
       false},
      {"NULL", nullptr, R"({"Error":{"ErrorCode":2,"DisplayText":"无效的token"}})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool found = !c.found;
    uint32_t len = 0;
    const std::string text = Take(nkframe::UserInfo(c.token, &len, &found));
    EXPECT_EQ(text, c.answer);
    EXPECT_EQ(found, c.found);
    // Checked for the error answers too: their length also includes the NUL.
    EXPECT_EQ(len, text.size() + 1);
  }
}

TEST_F(AccessTest, TokenRightsOnADataSource) {
  struct Case {
    const char* what;
    const char* token;
    const char* source;
    std::string answer;
    bool found;
  };
  const std::string noSource = R"({"Error":{"ErrorCode":2,"DisplayText":"无效的数据源"}})";
  // The registry gives editor only "write" on city, and the answer shows read as true as well, so
  // writing includes reading. The expired administrator drops to the anonymous rights, read
  // without write, yet found stays true because the store still holds the token. The last two rows
  // show that found is reported for the token even when the source is the part that fails.
  const Case cases[] = {
      {"administrator", "admin-token-0001", "city",
       R"({"Error":{"ErrorCode":0},"read":true,"write":true})", true},
      {"listed user", "editor-token-0002", "city",
       R"({"Error":{"ErrorCode":0},"read":true,"write":true})", true},
      // The data source decides for tokens the store does not know: here, anonymous reading.
      {"unknown token", "nobody-token-000", "city",
       R"({"Error":{"ErrorCode":0},"read":true,"write":false})", false},
      {"NULL token", nullptr, "city", R"({"Error":{"ErrorCode":0},"read":true,"write":false})",
       false},
      {"expired administrator", "old-admin-token-3", "city",
       R"({"Error":{"ErrorCode":0},"read":true,"write":false})", true},
      {"no such source", "admin-token-0001", "nowhere", noSource, true},
      {"NULL source", "admin-token-0001", nullptr, noSource, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool found = !c.found;
    EXPECT_EQ(Take(nkframe::DSAccessPermission(c.token, c.source, nullptr, &found)), c.answer);
    EXPECT_EQ(found, c.found);
  }
}

// The steps build on one another and can't be reordered: the viewer added first is the user that
// the duplicate check, the modification and the token change then work on.
TEST_F(AccessTest, TokenChangesFollowTheStoresRules) {
  const std::string ok = R"({"Error":{"ErrorCode":0}})";
  bool found = false;
  EXPECT_EQ(Take(nkframe::AddAccessToken("admin-token-0001", "viewer-token-05", "viewer", false,
                                         "2030-01-01", nullptr, &found)),
            ok);
  EXPECT_TRUE(found);
  // Reading the record back through the new token shows that the token was really stored and can
  // be used at once.
  nktest::Answer info = nktest::TakeAnswer(nkframe::UserInfo("viewer-token-05", nullptr, nullptr));
  EXPECT_EQ(info.json["user"], "viewer");

  // A plain user may not add; the store's own code and text come back.
  found = false;
  // The found flag is true here although the call is refused: the editor's token is known, it only
  // lacks the right. Setting the flag to false beforehand keeps the true of the earlier call from
  // passing the check.
  nktest::Answer refused = nktest::TakeAnswer(nkframe::AddAccessToken(
      "editor-token-0002", "other-token-006", "other", false, nullptr, nullptr, &found));
  EXPECT_EQ(nktest::ErrorCodeOf(refused), 2);
  EXPECT_EQ(nktest::DisplayTextOf(refused), "无效的token，或者没有管理员权限");
  EXPECT_TRUE(found);
  // The token text is new but the user name viewer is taken, so the name alone makes it a
  // duplicate, reported with code 6.
  nktest::Answer duplicate = nktest::TakeAnswer(nkframe::AddAccessToken(
      "admin-token-0001", "again-token-007", "viewer", false, nullptr, nullptr, nullptr));
  EXPECT_EQ(nktest::ErrorCodeOf(duplicate), 6);

  // Modify: the administrator makes the viewer an administrator.
  EXPECT_EQ(Take(nkframe::ModiAccessToken("admin-token-0001", nullptr, "viewer", true, nullptr,
                                          nullptr, nullptr)),
            ok);
  // The modification named the user and passed nullptr as the token. The lookup still goes through
  // viewer-token-05, so a null token leaves the existing one in force.
  info = nktest::TakeAnswer(nkframe::UserInfo("viewer-token-05", nullptr, nullptr));
  EXPECT_EQ(info.json["admin"], true);
  nktest::Answer missing = nktest::TakeAnswer(nkframe::ModiAccessToken(
      "admin-token-0001", nullptr, "ghost", false, nullptr, nullptr, nullptr));
  EXPECT_EQ(nktest::ErrorCodeOf(missing), 2);

  // Change: the viewer replaces its own token; the old one is gone.
  uint32_t len = 0;
  const std::string changed =
      Take(nkframe::ChangeAccessToken("viewer-token-05", "viewer-token-new", &len, &found));
  EXPECT_EQ(changed, ok);
  EXPECT_EQ(len, changed.size() + 1);
  EXPECT_TRUE(found);
  found = true;
  // Only the flag matters here. It was set to true just before, so the call itself has to write
  // false for the old token.
  Take(nkframe::UserInfo("viewer-token-05", nullptr, &found));
  EXPECT_FALSE(found);
  EXPECT_EQ(
      nktest::TakeAnswer(nkframe::UserInfo("viewer-token-new", nullptr, nullptr)).json["user"],
      "viewer");
  found = true;
  nktest::Answer unknown = nktest::TakeAnswer(
      nkframe::ChangeAccessToken("nobody-token-000", "x-token-0008", nullptr, &found));
  // Any error code will do for an unknown token; the test does not fix which one.
  EXPECT_NE(nktest::ErrorCodeOf(unknown), 0);
  EXPECT_FALSE(found);
}

TEST_F(AccessTest, SecuritySwitchIsTheRegistrys) {
  EXPECT_TRUE(nkframe::UsingSecurityCheck());
  // Replaces the whole registry, with no tokens or sources, while the process runs. The second
  // check therefore shows that the switch follows the registry as it was last applied and is not
  // fixed at the first read.
  TestRegistry::Get().Write({}, {}, false);
  EXPECT_FALSE(nkframe::UsingSecurityCheck());
}
}  // namespace
