// The operator's registry edits: each refused entry leaves the file as it was, each accepted one
// is what every reader then sees, and the first token of an empty store logs in.
#include <fstream>
#include <sstream>

#include "CoreTest.h"
#include "nkcore/registry_edits.h"

using namespace coretest;
namespace fs = std::filesystem;

namespace {

// Reads the registry file byte for byte, so that two calls can be compared to show that a refused
// edit wrote nothing. A file that cannot be opened reads as an empty string.
std::string FileText() {
  std::ifstream in(nktest::TestInstall::Init().Root() / "NorkaCore.json", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

enum Kind { Source, Depot };

// The code serves twice: it is the expected error code, and its being zero or not gives the
// expected return value. A null access passes no access rules at all.
struct EditCase {
  const char* label;
  Kind kind;
  std::u16string name, path;
  const char* access;
  int code;  // 0: accepted
};

}  // namespace

TEST(RegistryEdits, SourcesAndDepots) {
  const fs::path dir = Folder("edits");
  fs::create_directories(dir / "depot");
  nktest::ModelDbBuilder(dir / "m.nkd").Write();
  nktest::RegistryBuilder().DataSource("taken", dir / "m.nkd").Depot("used", dir).Apply();
  const std::u16string db = U16((dir / "m.nkd").string()), folder = U16((dir / "depot").string());
  // The order counts: CITY is refused because the first row has registered city by then. The names
  // x and d can come up several times because no refused row may register them.
  const EditCase cases[] = {
      {"source", Source, u"city", db, R"({"anonymous":"none"})", 0},
      {"source, name in other case", Source, u"CITY", db, nullptr, 6},
      {"source, registered name", Source, u"taken", db, nullptr, 6},
      {"source, empty name", Source, u"", db, nullptr, 6},
      {"source, missing file", Source, u"x", db + u".gone", nullptr, 6},
      {"source, drive path", Source, u"x", u"C:\\m.nkd", nullptr, 6},
      {"source, access not JSON", Source, u"x", db, "{anonymous", 6},
      {"source, access not an object", Source, u"x", db, "[]", 6},
      {"source, unknown level", Source, u"x", db, R"({"anonymous":"all"})", 6},
      {"depot", Depot, u"main", folder, R"({"authenticated":"write"})", 0},
      {"depot, registered name", Depot, u"USED", folder, nullptr, 6},
      {"depot, separator in the name", Depot, u"a/b", folder, nullptr, 6},
      {"depot, a file", Depot, u"d", db, nullptr, 6},
      {"depot, missing folder", Depot, u"d", folder + u"/gone", nullptr, 6},
      {"depot, unknown level", Depot, u"d", folder, R"({"anonymous":1})", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Taken anew for each row, since an accepted row changes the file that the next refusal is
    // compared with.
    const std::string before = FileText();
    // A new status object per row keeps the code of an earlier refusal from passing for this one.
    CNkRef<CNkObject> st(new CNkObject());
    const bool ok =
        c.kind == Source
            ? nkcore::RegistryAddDataSource(c.name.c_str(), c.path.c_str(), c.access, st.get())
            : nkcore::RegistryAddDepot(c.name.c_str(), c.path.c_str(), u"desc", c.access, st.get());
    EXPECT_EQ(ok, c.code == 0);
    EXPECT_EQ(st->GetErrorCode(), c.code);
    if (c.code != 0) {
      EXPECT_EQ(FileText(), before);
    }
  }
  // What the readers see: the closed source and the depot.
  CNkDataSources* reg = CNkDataSources::GetInstance();
  CNkRef<CNkDataSource> city(reg->Find(u"city"));
  ASSERT_TRUE(city);
  // The cast picks the overload for token records, and a null record stands for the anonymous
  // caller, whom the first row shut out with none.
  EXPECT_FALSE(city->ReadEnable(static_cast<const CNkAccessToken*>(nullptr)));
  ASSERT_NE(reg->GetDepotPath(u"MAIN"), nullptr);
  EXPECT_EQ(U8(reg->GetDepotPath(u"MAIN")), (dir / "depot").string() + "/");
}

TEST(RegistryEdits, FirstTokenOfAnEmptyStore) {
  nktest::RegistryBuilder().Apply();
  ASSERT_EQ(CNkDataSources::GetInstance()->AccessTokenCount(), 0);
  CNkRef<CNkObject> st(new CNkObject());
  ASSERT_TRUE(
      nkcore::RegistryAddAccessToken(u"first-admin-token", u"root", true, nullptr, st.get()))
      << Status(st.get());
  EXPECT_EQ(FileText().find("first-admin-token"), std::string::npos) << "only a hash is stored";
  CNkRef<CNkAccessToken> t(CNkDataSources::GetInstance()->AccessTokenInfo(u"first-admin-token"));
  ASSERT_TRUE(t);
  EXPECT_EQ(U8(t->UserName()), "root");
  EXPECT_TRUE(t->IsAdmin());
  // No expiry text was given, and the token then reports the largest 32-bit value as its date.
  EXPECT_EQ(t->ExpiryDate(), 0xFFFFFFFFu);
  // The store's rules hold for the operator too.
  const std::string before = FileText();
  // Each of the four calls spoils one argument: a token of five letters, one that starts with
  // nkcap:, the user name root in other case, and an expiry that is no date. The text
  // other-token-1 can be tried twice because its first try is refused.
  EXPECT_FALSE(nkcore::RegistryAddAccessToken(u"short", u"x", false, nullptr, st.get()));
  EXPECT_FALSE(nkcore::RegistryAddAccessToken(u"nkcap:abcdefgh", u"x", false, nullptr, st.get()));
  EXPECT_FALSE(nkcore::RegistryAddAccessToken(u"other-token-1", u"ROOT", false, nullptr, st.get()));
  EXPECT_FALSE(nkcore::RegistryAddAccessToken(u"other-token-1", u"x", false, u"someday", st.get()));
  EXPECT_EQ(st->GetErrorCode(), 6);
  EXPECT_EQ(FileText(), before);
}
