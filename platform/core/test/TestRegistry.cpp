// The registry file: depots and the cache folder, reloads (changed, unchanged, broken), texts
// that outlive reloads, entries that are skipped, and the access rules of data sources.
#include <fstream>

#include "CoreTest.h"

using namespace coretest;
namespace fs = std::filesystem;

namespace {

void WriteRegistry(const std::string& text) {
  const fs::path file = nktest::TestInstall::Init().Root() / "NorkaCore.json";
  std::ofstream(file.string() + ".new", std::ios::binary) << text;
  fs::rename(file.string() + ".new", file);
}

}  // namespace

TEST(Registry, DepotsAndCache) {
  auto dir = Folder("depots");
  nktest::RegistryBuilder()
      .Depot("Main", dir / "main", R"({"anonymous":"read"})")
      .Depot("rel", "depots/rel")  // relative: below the install folder
      .Cache(dir / "cache")
      .Apply();
  auto* r = CNkDataSources::GetInstance();
  EXPECT_EQ(U8(r->GetDepotPath(u"main")), (dir / "main").string() + "/");
  EXPECT_EQ(U8(r->GetDepotPath(u"MAIN\\")), (dir / "main").string() + "/");  // case, trailing '\'
  EXPECT_EQ(U8(r->GetDepotName(u"mAiN")), "Main");  // the registered spelling names the locks
  EXPECT_EQ(U8(r->GetDepotPath(u"rel")),
            (nktest::TestInstall::Init().Root() / "depots/rel").string() + "/");
  EXPECT_EQ(r->GetDepotPath(u"nosuch"), nullptr);
  EXPECT_EQ(r->GetDepotPath(nullptr), nullptr);
  EXPECT_EQ(U8(r->GetDepotDef(u"main")), R"({"name":"Main","path":")" + (dir / "main").string() +
                                             R"(/","dataSourceAccess":{"anonymous":"read"}})");
  EXPECT_EQ(U8(r->GetCachePath()), (dir / "cache").string() + "/");
  nktest::RegistryBuilder().Apply();
  EXPECT_EQ(r->GetCachePath(), nullptr);
}

TEST(Registry, ReloadSeesChangesOnly) {
  auto dir = Folder("reload");
  auto* r = CNkDataSources::GetInstance();
  nktest::RegistryBuilder().Depot("d1", dir / "one").Apply();
  const NkWChar* first = r->GetDepotPath(u"d1");
  ASSERT_NE(first, nullptr);
  // Unchanged file: the same snapshot answers, so the same text pointer comes back.
  EXPECT_TRUE(r->Reload());
  EXPECT_EQ(r->GetDepotPath(u"d1"), first);
  // A broken edit keeps the old snapshot and answers false.
  WriteRegistry("{ \"depots\": [ broken");
  EXPECT_FALSE(r->Reload());
  EXPECT_EQ(r->GetDepotPath(u"d1"), first);
  // A real edit is picked up.
  nktest::RegistryBuilder().Depot("d2", dir / "two").Apply();
  EXPECT_EQ(r->GetDepotPath(u"d1"), nullptr);
  EXPECT_NE(r->GetDepotPath(u"d2"), nullptr);
  // Texts handed out earlier stay readable (retired snapshots are never freed).
  for (int i = 0; i < 10; ++i)
    nktest::RegistryBuilder().Depot("d" + std::to_string(i + 3), dir / "n").Apply();
  EXPECT_EQ(U8(first), (dir / "one").string() + "/");
}

TEST(Registry, InvalidEntriesAreSkipped) {
  auto dir = Folder("invalid");
  nktest::ModelDbBuilder(dir / "ok.nkd").Write();
  nktest::RegistryBuilder()
      .Depot("good", dir / "g")
      .Depot("bad/name", dir / "b")  // a depot name may hold no separator
      .Depot("GOOD", dir / "twice")  // names are unique under the comparison rule
      .DataSource("ok", dir / "ok.nkd")
      .DataSource("odd", dir / "ok.nkd", R"({"anonymous":"sometimes"})")
      .Token("plain-token-1", "a\"b", false)  // a user name that would need a JSON escape
      .Token("plain-token-2", "fine", false)
      .Apply();
  auto* r = CNkDataSources::GetInstance();
  EXPECT_EQ(U8(r->GetDepotPath(u"good")), (dir / "g").string() + "/");
  EXPECT_EQ(r->GetDepotPath(u"bad/name"), nullptr);
  CNkRef<CNkDataSource> ok(r->Find(u"ok")), odd(r->Find(u"odd"));
  EXPECT_TRUE(ok);
  EXPECT_FALSE(odd);
  ASSERT_EQ(r->AccessTokenCount(), 1);
  CNkRef<CNkAccessToken> t(r->AccessToken(0));
  EXPECT_EQ(U8(t->UserName()), "fine");
}

TEST(Registry, SigningKeyAndSecurity) {
  auto* r = CNkDataSources::GetInstance();
  nktest::RegistryBuilder().Security(false, std::string("0123456789abcdefXYZ")).Apply();
  EXPECT_FALSE(r->UsingSecurityCheck());
  uint8_t key[32] = {};
  EXPECT_EQ(r->GetSigningKey(nullptr, 0), 19);
  EXPECT_EQ(r->GetSigningKey(key, 18), 19);  // too small: nothing copied
  EXPECT_EQ(key[0], 0);
  EXPECT_EQ(r->GetSigningKey(key, 32), 19);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 19), "0123456789abcdefXYZ");
  nktest::RegistryBuilder().Apply();
  EXPECT_TRUE(r->UsingSecurityCheck());
  EXPECT_EQ(r->GetSigningKey(nullptr, 0), 24);
}

// Access rules: (entry access, caller) -> (read, write); tile stores and packages never write.
TEST(Registry, AccessRules) {
  auto dir = Folder("access");
  nktest::ModelDbBuilder(dir / "m.nkd").Write();
  nktest::TileStoreBuilder(dir / "s.nkt").Write();
  nktest::PackageBuilder(dir / "p.nkx").Write();
  nktest::RegistryBuilder()
      .DataSource("open", dir / "m.nkd", R"({"anonymous":"read"})")
      .DataSource("default", dir / "m.nkd")
      .DataSource("listed", dir / "m.nkd",
                  R"({"anonymous":"none","authenticated":"none","users":{"Editor":"write"}})")
      .DataSource("store", dir / "s.nkt", R"({"anonymous":"write","authenticated":"write"})")
      .DataSource("pkg", dir / "p.nkx", R"({"authenticated":"write"})")
      .Token("admin-token-1", "admin", true)
      .Token("editor-token-1", "editor", false)
      .Token("viewer-token-1", "viewer", false)
      .Token("expired-token-1", "old", true, 1000)
      .Apply();
  auto* r = CNkDataSources::GetInstance();
  CNkRef<CNkAccessToken> adminRec(r->GetAccessToken(u"admin")),
      editorRec(r->GetAccessToken(u"EDITOR"));
  ASSERT_TRUE(adminRec && editorRec);
  const std::u16string adminCap = adminRec->AccessToken(), editorCap = editorRec->AccessToken();
  struct Caller {
    const char* what;
    const NkWChar* text;
  } callers[] = {
      {"none", nullptr},
      {"empty", u""},
      {"unknown", u"no-such-token"},
      {"expired admin", u"expired-token-1"},
      {"editor", u"editor-token-1"},
      {"viewer", u"viewer-token-1"},
      {"admin", u"admin-token-1"},
      {"admin capability", adminCap.c_str()},
      {"editor capability", editorCap.c_str()},
  };
  // per source: the answers for the callers above, "rw" letters
  struct Row {
    const NkWChar* source;
    const char* expect[9];
  } rows[] = {
      {u"open", {"r", "r", "r", "r", "r", "r", "rw", "rw", "r"}},
      {u"default", {"", "", "", "", "r", "r", "rw", "rw", "r"}},
      {u"listed", {"", "", "", "", "rw", "", "rw", "rw", "rw"}},
      {u"store", {"r", "r", "r", "r", "r", "r", "r", "r", "r"}},
      {u"pkg", {"", "", "", "", "r", "r", "r", "r", "r"}},
  };
  for (const auto& row : rows) {
    CNkRef<CNkDataSource> ds(r->Find(row.source));
    ASSERT_TRUE(ds) << U8(row.source);
    for (size_t i = 0; i < std::size(callers); ++i) {
      SCOPED_TRACE(U8(row.source) + " / " + callers[i].what);
      std::string got = std::string(ds->ReadEnable(callers[i].text) ? "r" : "") +
                        (ds->WriteEnable(callers[i].text) ? "w" : "");
      EXPECT_EQ(got, row.expect[i]);
    }
    // The record forms answer as the capability does; a typed NULL is anonymous.
    EXPECT_EQ(ds->ReadEnable(editorRec.get()), ds->ReadEnable(editorCap.c_str()));
    EXPECT_EQ(ds->WriteEnable(editorRec.get()), ds->WriteEnable(editorCap.c_str()));
    EXPECT_EQ(ds->ReadEnable(static_cast<const CNkAccessToken*>(nullptr)),
              ds->ReadEnable(static_cast<const NkWChar*>(nullptr)));
  }
}
