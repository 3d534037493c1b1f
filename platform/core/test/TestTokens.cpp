// The token store: who may add, modify and change tokens, which values it takes, that the file
// never holds a token, hints that collide, capabilities, and two processes writing at once.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "CoreTest.h"
#include "nkfcu/testkit/ForkAndRun.h"
#include "nkfcu/testkit/Scoped.h"
#include "nkos/NkOsLock.h"

using namespace coretest;
namespace fs = std::filesystem;

namespace {

// Asked for anew at each use, so parent and child processes find the file of their own install;
// the capability child copies its parent's registry to this path.
fs::path RegistryFile() {
  return nktest::TestInstall::Init().Root() / "NorkaCore.json";
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Resets the registry to three users: an admin, an ordinary editor, and an admin whose expiry of
// 1000 seconds after the 1970 epoch is long past. The members source refuses anonymous callers and
// lets any known user read, so ReadEnable on it tells whether a token was recognised.
void StandardRegistry(const fs::path& dir) {
  nktest::ModelDbBuilder(dir / "m.nkd").Write();
  nktest::RegistryBuilder()
      .DataSource("members", dir / "m.nkd", R"({"anonymous":"none","authenticated":"read"})")
      .Token("admin-token-1", "admin", true)
      .Token("editor-token-1", "editor", false)
      .Token("expired-admin-1", "old", true, 1000)
      .Apply();
}

// Owns the error object that the registry calls fill in. The destructor gives back its reference
// even when a failed ASSERT leaves the test early.
class ErrorObject {
 public:
  ErrorObject() : m_o(new CNkObject()) {}
  ~ErrorObject() { m_o->Release(); }
  CNkObject* get() const { return m_o; }

 private:
  CNkObject* m_o;
};

// The values also index the name list in Describe, so both must keep the same order.
enum Op { Add, Modi, Change };

// One call and its expected result. For Change, caller is also the token being replaced, and user,
// admin and expiry are unused. For Modi, a null or empty newToken leaves the user's token as it
// is. The text need only occur somewhere in the error message.
struct TokenCase {
  Op op;
  const NkWChar* caller;
  const NkWChar* newToken;
  const NkWChar* user;
  bool admin;
  const NkWChar* expiry;
  int code;  // 0 = success
  const char16_t* text;
};

// The rows fix several rules. A caller that is unknown, expired or no admin is turned away with 2
// or 15, while bad values from a good caller give 6. User names match without regard to case, so
// EDITOR collides with editor and Editor finds it. A token in use by someone else, one of 7
// characters, or one starting like a capability is not taken. 2038-02-01 is a real date but lies
// past the latest expiry accepted.
const TokenCase kTokenCases[] = {
    {Add, nullptr, u"new-token-1", u"u1", false, nullptr, 2, u"无效的token，或者没有管理员权限"},
    {Add, u"unknown-token", u"new-token-1", u"u1", false, nullptr, 2, u"无效的token"},
    {Add, u"expired-admin-1", u"new-token-1", u"u1", false, nullptr, 15, u"用户已过期失效"},
    {Add, u"editor-token-1", u"new-token-1", u"u1", false, nullptr, 2, u"没有管理员权限"},
    {Add, u"admin-token-1", u"new-token-1", u"u1", false, nullptr, 0, u""},
    {Add, u"admin-token-1", u"short12", u"u1", false, nullptr, 6, u"参数无效：token"},
    {Add, u"admin-token-1", u"nkcap:abcdefgh", u"u1", false, nullptr, 6, u"参数无效：token"},
    {Add, u"admin-token-1", u"editor-token-1", u"u1", false, nullptr, 6, u"参数无效：token"},
    {Add, u"admin-token-1", u"new-token-1", u"EDITOR", false, nullptr, 6, u"用户 EDITOR 已存在"},
    {Add, u"admin-token-1", u"new-token-1", u"a\"b", false, nullptr, 6, u"参数无效：userName"},
    {Add, u"admin-token-1", u"new-token-1", u"a\\b", false, nullptr, 6, u"参数无效：userName"},
    {Add, u"admin-token-1", u"new-token-1", u"a\nb", false, nullptr, 6, u"参数无效：userName"},
    {Add, u"admin-token-1", u"new-token-1", u"", false, nullptr, 6, u"参数无效：userName"},
    {Add, u"admin-token-1", u"new-token-1", u"u1", false, u"2024-13-01", 6, u"参数无效：expiry"},
    {Add, u"admin-token-1", u"new-token-1", u"u1", false, u"2038-02-01", 6, u"参数无效：expiry"},
    {Add, u"admin-token-1", u"new-token-1", u"u1", true, u"2030-01-01", 0, u""},
    {Add, u"admin-token-1", u"new-token-1", u"用户一", false, u"2030-01-01 08:00:00", 0, u""},
    {Modi, u"editor-token-1", nullptr, u"editor", true, nullptr, 2, u"没有管理员权限"},
    {Modi, u"expired-admin-1", nullptr, u"editor", true, nullptr, 15, u"用户已过期失效"},
    {Modi, u"admin-token-1", nullptr, u"nobody", true, nullptr, 2, u"用户 nobody 不存在"},
    {Modi, u"admin-token-1", nullptr, u"editor", true, nullptr, 0, u""},
    {Modi, u"admin-token-1", u"editor-new-1", u"Editor", false, u"2031-05-05", 0, u""},
    {Modi, u"admin-token-1", u"short", u"editor", false, nullptr, 6, u"参数无效：token"},
    {Modi, u"admin-token-1", u"", u"editor", false, u"yesterday", 6, u"参数无效：expiry"},
    {Change, nullptr, u"x-new-token", nullptr, false, nullptr, 2, u"无效的token"},
    {Change, u"expired-admin-1", u"x-new-token", nullptr, false, nullptr, 15, u"用户已过期失效"},
    {Change, u"editor-token-1", u"editor-new-2", nullptr, false, nullptr, 0, u""},
    {Change, u"editor-token-1", u"short", nullptr, false, nullptr, 6, u"参数无效：token"},
    {Change, u"editor-token-1", u"admin-token-1", nullptr, false, nullptr, 6, u"参数无效：token"},
};

// Null fields are passed straight to U8, which therefore has to cope with them.
std::string Describe(const TokenCase& c) {
  const char* ops[] = {"Add", "Modi", "Change"};
  return std::string(ops[c.op]) + " by " + U8(c.caller) + " token " + U8(c.newToken) + " user " +
         U8(c.user) + " expiry " + U8(c.expiry);
}

}  // namespace

TEST(Tokens, RulesTable) {
  auto dir = Folder("rules");
  auto* r = CNkDataSources::GetInstance();
  for (const auto& c : kTokenCases) {
    SCOPED_TRACE(Describe(c));
    // A successful case changes the registry, so it is rebuilt for each row and the rows can be
    // reordered or removed freely. The bytes are read after the rebuild, to compare with what a
    // refused call leaves behind.
    StandardRegistry(dir);
    const std::string before = ReadFile(RegistryFile());
    ErrorObject err;
    bool ok = false;
    switch (c.op) {
      case Add:
        ok = r->AddAccessToken(c.caller, c.newToken, c.user, c.admin, c.expiry, err.get());
        break;
      case Modi:
        ok = r->ModiAccessToken(c.caller, c.newToken, c.user, c.admin, c.expiry, err.get());
        break;
      case Change:
        ok = r->ChangeAccessToken(c.caller, c.newToken, err.get());
        break;
    }
    if (c.code != 0) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(err.get()->GetErrorCode(), c.code);
      EXPECT_NE(std::u16string_view(err.get()->GetErrorMsg()).find(c.text),
                std::u16string_view::npos)
          << Status(err.get());
      EXPECT_EQ(ReadFile(RegistryFile()), before) << "a refused write must leave the file alone";
      continue;
    }
    ASSERT_TRUE(ok) << Status(err.get());
    // Finds the token that must work afterwards: the new one if given, otherwise the editor's old
    // one. The fallback only concerns Modi, as the successful Add and Change rows all bring a
    // token.
    const NkWChar* token = (c.newToken && *c.newToken) ? c.newToken : u"editor-token-1";
    CNkRef<CNkAccessToken> rec(r->AccessTokenInfo(token));
    ASSERT_TRUE(rec) << "the new token must verify";
    if (c.op == Change) {
      EXPECT_EQ(U8(rec->UserName()), "editor");
      EXPECT_EQ(CNkRef<CNkAccessToken>(r->AccessTokenInfo(c.caller)).get(), nullptr)
          << "the old token is gone";
      continue;
    }
    EXPECT_EQ(U8(rec->UserName()), c.op == Modi ? "editor" : U8(c.user));  // the stored spelling
    EXPECT_EQ(rec->IsAdmin(), c.admin);
    // A token replaced by an admin must stop working at once, just as after Change.
    if (c.op == Modi && c.newToken && *c.newToken) {
      EXPECT_EQ(CNkRef<CNkAccessToken>(r->AccessTokenInfo(u"editor-token-1")).get(), nullptr);
    }
    const std::string expiry = U8(c.expiry);
    // Dates are read as UTC. 2030-01-01 begins at 1893456000; a date alone lasts to its final
    // second, 1893456000 + 86399 = 1893542399, while 08:00:00 adds 28800 and gives 1893484800.
    // With no expiry the largest 32-bit value stands for never.
    const uint32_t want = expiry == "2030-01-01"            ? 1893542399u  // the end of that day
                          : expiry == "2030-01-01 08:00:00" ? 1893484800u
                          : expiry == "2031-05-05"          ? 1935791999u
                                                            : 0xFFFFFFFFu;
    EXPECT_EQ(rec->ExpiryDate(), want);
  }
}

TEST(Tokens, FileHoldsNoToken) {
  auto dir = Folder("secret");
  StandardRegistry(dir);
  auto* r = CNkDataSources::GetInstance();
  ErrorObject err;
  // The three writing calls are all used, and the last one replaces the token added by the first.
  // The search below thus covers tokens in force, replaced tokens and the ones the builder wrote.
  ASSERT_TRUE(
      r->AddAccessToken(u"admin-token-1", u"added-token-77", u"added", false, nullptr, err.get()));
  ASSERT_TRUE(r->ChangeAccessToken(u"editor-token-1", u"changed-token-88", err.get()));
  ASSERT_TRUE(r->ModiAccessToken(u"admin-token-1", u"modified-token-99", u"added", true, nullptr,
                                 err.get()));
  const std::string file = ReadFile(RegistryFile());
  for (const char* t : {"admin-token-1", "editor-token-1", "expired-admin-1", "added-token-77",
                        "changed-token-88", "modified-token-99"})
    EXPECT_EQ(file.find(t), std::string::npos) << t;
  // The mode must be exactly read and write for the owner; any group or other bit fails the test.
  // It is checked after several writes, so a rewrite may not loosen it.
  EXPECT_EQ((fs::status(RegistryFile()).permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write);
  CNkRef<CNkAccessToken> rec(r->AccessTokenInfo(u"modified-token-99"));
  ASSERT_TRUE(rec);
  EXPECT_TRUE(rec->IsAdmin());
  // Records show a capability, never the token.
  EXPECT_EQ(U8(rec->AccessToken()).rfind("nkcap:", 0), 0u);
  EXPECT_EQ(U8(rec->AccessToken()).size(), 6u + 43u);
}

TEST(Tokens, TokensSharingAHint) {
  auto dir = Folder("hint");
  StandardRegistry(dir);
  // The salt must come from the registry now in force, because the hints depend on it. Rebuilding
  // the registry after this point would make the pair found below useless.
  nlohmann::ordered_json tree = nlohmann::ordered_json::parse(ReadFile(RegistryFile()));
  std::vector<uint8_t> salt;
  {
    // The hint salt as the file holds it (base64 of 16 bytes).
    const std::string b64 = tree["security"]["hintSalt"].get<std::string>();
    static const std::string kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    uint32_t acc = 0;
    int bits = 0;
    for (char ch : b64) {
      if (ch == '=') break;
      // Each character adds 6 bits, and a byte is taken from the top once 8 are there: after two
      // characters there are 12 bits, so one byte goes out and 4 remain. Bits shifted out of the
      // 32-bit accumulator were already used. The 16 bytes take 22 characters, whose last 4 bits
      // are dropped.
      acc = acc << 6 | static_cast<uint32_t>(kAlphabet.find(ch));
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        salt.push_back(static_cast<uint8_t>(acc >> bits));
      }
    }
  }
  std::map<std::string, std::string> byHint;
  std::string a, b;
  // Tries numbered tokens until one has the hint of an earlier one. The map keeps the latest token
  // for each hint, and setting a ends the loop. The two always differ, as the number is part of
  // the text.
  for (int i = 0; a.empty(); ++i) {
    std::string t = "same-hint-" + std::to_string(i);
    std::string h = nktest::HintOf(t, salt);
    if (byHint.count(h)) {
      a = byHint[h];
      b = t;
    }
    byHint[h] = t;
  }
  auto* r = CNkDataSources::GetInstance();
  ErrorObject err;
  ASSERT_TRUE(
      r->AddAccessToken(u"admin-token-1", U16(a).c_str(), u"first", false, nullptr, err.get()))
      << Status(err.get());
  ASSERT_TRUE(
      r->AddAccessToken(u"admin-token-1", U16(b).c_str(), u"second", false, nullptr, err.get()))
      << Status(err.get());
  // With equal hints, a lookup that stopped at the first match on the hint would give the wrong
  // user or none. Each token has to lead to its own record.
  CNkRef<CNkAccessToken> ra(r->AccessTokenInfo(U16(a).c_str())),
      rb(r->AccessTokenInfo(U16(b).c_str()));
  ASSERT_TRUE(ra && rb);
  EXPECT_EQ(U8(ra->UserName()), "first");
  EXPECT_EQ(U8(rb->UserName()), "second");
}

TEST(Tokens, UserNamesInTheGbkPage) {
  auto dir = Folder("gbk");
  StandardRegistry(dir);
  // The emoji has no character in code page 936, so that name is refused, while the Chinese name
  // fits and is accepted. The page has to be set before the first call.
  nktest::ScopedAnsiCodePage page(936);
  auto* r = CNkDataSources::GetInstance();
  ErrorObject err;
  EXPECT_FALSE(r->AddAccessToken(u"admin-token-1", u"emoji-token-1", u"a\U0001F600", false, nullptr,
                                 err.get()));
  EXPECT_EQ(err.get()->GetErrorCode(), 6);
  EXPECT_TRUE(r->AddAccessToken(u"admin-token-1", u"chinese-token-1", u"中文用户", false, nullptr,
                                err.get()))
      << Status(err.get());
  // The 65 letters are plain ASCII, so the code page cannot be the cause here: the name is refused
  // for its length.
  EXPECT_FALSE(r->AddAccessToken(u"admin-token-1", u"long-token-1",
                                 std::u16string(65, u'x').c_str(), false, nullptr, err.get()));
}

// A capability names its user in this process only: a fresh process reads it as anonymous.
TEST(Tokens, CapabilityIsNoToken) {
  auto dir = Folder("cap");
  StandardRegistry(dir);
  auto* r = CNkDataSources::GetInstance();
  CNkRef<CNkAccessToken> rec(r->AccessTokenInfo(u"editor-token-1"));
  ASSERT_TRUE(rec);
  const std::u16string cap = rec->AccessToken();
  // The capability is not accepted where a token is looked up, yet it opens the source. As members
  // gives anonymous callers nothing, ReadEnable can only be true if the capability still leads to
  // its user.
  EXPECT_EQ(CNkRef<CNkAccessToken>(r->AccessTokenInfo(cap.c_str())).get(), nullptr);
  CNkRef<CNkDataSource> ds(r->Find(u"members"));
  ASSERT_TRUE(ds);
  EXPECT_TRUE(ds->ReadEnable(cap.c_str()));
  // A registry write (another user added) keeps the capability working for its user.
  ErrorObject err;
  ASSERT_TRUE(
      r->AddAccessToken(u"admin-token-1", u"later-token-1", u"later", false, nullptr, err.get()));
  EXPECT_TRUE(ds->ReadEnable(cap.c_str()));
  EXPECT_TRUE(ds->ReadEnable(rec.get()));

  // Starts the same test binary again instead of forking, because a fork would inherit this
  // process's memory and with it the knowledge of the capability. The path uses this process's own
  // number, since /proc/self would mean the shell that runs the command.
  const std::string cmd = "NKTEST_CAP='" + U8(cap.c_str()) + "' NKTEST_REGISTRY='" +
                          RegistryFile().string() + "' /proc/" + std::to_string(::getpid()) +
                          "/exe --gtest_filter=Tokens.CapabilityInFreshProcess > " +
                          (dir / "child.log").string() + " 2>&1";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << cmd;
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(dir / "child.log");
  // Exit code 0 is not enough: a skipped test gives it too. The log has to say that one test
  // really passed.
  EXPECT_NE(ReadFile(dir / "child.log").find("[  PASSED  ] 1 test"), std::string::npos)
      << ReadFile(dir / "child.log");
}

// Run by CapabilityIsNoToken in a child process.
TEST(Tokens, CapabilityInFreshProcess) {
  const char* cap = std::getenv("NKTEST_CAP");
  const char* registry = std::getenv("NKTEST_REGISTRY");
  // In an ordinary run the variables are not set and the test skips itself.
  if (cap == nullptr || registry == nullptr) GTEST_SKIP() << "run from CapabilityIsNoToken";
  // The copy is made beside the target and then renamed over it, so the registry path never holds
  // a half-written file.
  fs::copy_file(registry, RegistryFile().string() + ".new", fs::copy_options::overwrite_existing);
  fs::rename(RegistryFile().string() + ".new", RegistryFile());
  auto* r = CNkDataSources::GetInstance();
  ASSERT_TRUE(r->Reload());
  CNkRef<CNkDataSource> ds(r->Find(u"members"));
  ASSERT_TRUE(ds) << "the parent's registry names its data source";
  // Shows first that the copied registry works and knows the editor. Only then does the refusal of
  // the capability say something about the capability and not about a registry that failed to
  // load.
  EXPECT_TRUE(ds->ReadEnable(u"editor-token-1"));
  EXPECT_FALSE(ds->ReadEnable(U16(cap).c_str()));
  EXPECT_EQ(CNkRef<CNkAccessToken>(r->AccessTokenInfo(U16(cap).c_str())).get(), nullptr);
}

// Writers of two processes take turns under the registry lock and re-read the file: none of
// their users is lost.
TEST(Tokens, TwoProcessesAddUsers) {
  auto dir = Folder("twoproc");
  StandardRegistry(dir);
  // Builds the work of one child. Names and tokens carry the child's number, so the two never ask
  // for the same user and any failure comes from writing at the same time. The result is the
  // number of refused calls.
  auto adder = [](int who) {
    return [who]() {
      auto* r = CNkDataSources::GetInstance();
      CNkObject* err = new CNkObject();
      int failures = 0;
      for (int i = 0; i < 5; ++i) {
        const std::u16string user = U16("p" + std::to_string(who) + "u" + std::to_string(i));
        const std::u16string token =
            U16("proc-" + std::to_string(who) + "-token-" + std::to_string(i));
        if (!r->AddAccessToken(u"admin-token-1", token.c_str(), user.c_str(), false, nullptr, err))
          ++failures;
      }
      err->Release();
      return failures;
    };
  };
  // Both children are started before either is waited for, so that their writes can overlap.
  nktest::ChildProcess a([&](nktest::ChildProcess&) { return adder(1)(); });
  nktest::ChildProcess b([&](nktest::ChildProcess&) { return adder(2)(); });
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(b.Wait(), 0);
  auto* r = CNkDataSources::GetInstance();
  // The users were added by other processes, so the parent reloads before counting: 3 from the
  // standard registry plus 2 * 5 new ones make 13.
  ASSERT_TRUE(r->Reload());
  EXPECT_EQ(r->AccessTokenCount(), 3 + 10);
  for (int who = 1; who <= 2; ++who)
    for (int i = 0; i < 5; ++i) {
      const std::u16string token =
          U16("proc-" + std::to_string(who) + "-token-" + std::to_string(i));
      EXPECT_TRUE(CNkRef<CNkAccessToken>(r->AccessTokenInfo(token.c_str()))) << U8(token.c_str());
    }
}

// A write that cannot take the lock, or cannot read the file it would replace, changes nothing.
TEST(Tokens, WritesThatCannotHappen) {
  auto dir = Folder("nowrite");
  StandardRegistry(dir);
  auto* r = CNkDataSources::GetInstance();
  {
    // The lock is held by this test under the name the registry writers use, so the call below has
    // to give up. The holder lives only in this block, which keeps the lock out of the second
    // half.
    auto holder = nkos::NamedLock::Open(u"NorkaCore.registry");
    ASSERT_TRUE(holder && holder->Acquire(1000));
    const std::string before = ReadFile(RegistryFile());
    ErrorObject err;
    EXPECT_FALSE(
        r->AddAccessToken(u"admin-token-1", u"locked-out-1", u"late", false, nullptr, err.get()));
    EXPECT_EQ(Status(err.get()), "14 注册文件被锁定");
    EXPECT_EQ(ReadFile(RegistryFile()), before);
  }
  // The file became something that cannot be read: it is never replaced.
  fs::rename(RegistryFile(), dir / "saved.json");
  // A directory at the registry path exists but cannot be read as a file. The writer must report
  // this and must not treat it as an empty registry, which would lose every user.
  fs::create_directory(RegistryFile());
  ErrorObject err;
  EXPECT_FALSE(
      r->AddAccessToken(u"admin-token-1", u"unreadable-1", u"late", false, nullptr, err.get()));
  EXPECT_EQ(err.get()->GetErrorCode(), 14);
  EXPECT_TRUE(fs::is_directory(RegistryFile()));
  // Puts the real file back so that later tests find a usable registry.
  fs::remove(RegistryFile());
  fs::rename(dir / "saved.json", RegistryFile());
  EXPECT_TRUE(CNkRef<CNkAccessToken>(
      r->AccessTokenInfo(u"admin-token-1")));  // the old snapshot still answers
}
