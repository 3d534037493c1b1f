// Data-source names to files: each resolution rule, spellings, separators, path components that
// would climb out, links, absolute paths, bare layer names, and the pool's error answers.
#include <filesystem>
#include <fstream>

#include "CoreTest.h"
#include "nkfcu/NkRef.h"

using namespace coretest;
namespace fs = std::filesystem;

namespace {

class NameResolution : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root = new fs::path(Folder("names"));
    const fs::path& r = *root;
    nktest::ModelDbBuilder(r / "models/city.nkd").Write();
    nktest::TileStoreBuilder(r / "store/earth.nkd").Meta("Earth", {1, 2, 3, 4, 5, 6}).Write();
    nktest::ModelDbBuilder(r / "depot/a.nkd").Write();
    nktest::ModelDbBuilder(r / "depot/sub/b.nkd").Write();
    nktest::PackageBuilder p(r / "depot/p.nkx");
    p.Layer("x/y_1.nkd");
    p.Write();
    nktest::PackageBuilder harbour(r / "pkgs/harbour.nkx");
    harbour.Layer("l/z_1.nkd");
    harbour.Layer("z.nkd");
    harbour.Write();
    nktest::PackageBuilder second(r / "pkgs2/second.nkx");
    second.Layer("z.nkd");
    second.Layer("only.nkd");
    second.Write();
    nktest::ModelDbBuilder(r / "outside/o.nkd").Write();
    fs::create_symlink(r / "outside/o.nkd", r / "depot/link.nkd");
  }
  void SetUp() override {
    const fs::path& r = *root;
    nktest::RegistryBuilder()
        .DataSource("city", r / "models/city.nkd")
        .DataSource("earth.nkd", r / "store/earth.nkd")
        .DataSource("harbour.nkx", r / "pkgs/harbour.nkx")
        .DataSource("second.nkx", r / "pkgs2/second.nkx")
        .Depot("demo", r / "depot")
        .Apply();
  }
  static fs::path* root;
};
fs::path* NameResolution::root = nullptr;

struct NameCase {
  const char* name;
  const char* file;  // below the test folder; nullptr = not found
  CNkDataSource::EKind kind;
};

const NameCase kNames[] = {
    {"city", "models/city.nkd", CNkDataSource::Model},           // rule 1
    {"CITY/", "models/city.nkd", CNkDataSource::Model},          // case and trailing separator
    {"earth.nkd", "store/earth.nkd", CNkDataSource::TileStore},  // the header tells the kind
    {"harbour.nkx", "pkgs/harbour.nkx", CNkDataSource::Package},
    {"Harbour.NKX\\l\\z_1.nkd", "pkgs/harbour.nkx/l/z_1.nkd", CNkDataSource::Model},  // rule 2
    {"harbour.nkx//l/z_1.nkd", "pkgs/harbour.nkx/l/z_1.nkd", CNkDataSource::Model},   // runs of '/'
    {"harbour.nkx/../models/city.nkd", nullptr, CNkDataSource::Model},  // ".." never climbs out
    {"harbour.nkx/./l/z_1.nkd", nullptr, CNkDataSource::Model},
    {"harbour.nkx/l/z_1.txt", nullptr, CNkDataSource::Model},  // a layer ends ".nkd"
    {"demo/a.nkd", "depot/a.nkd", CNkDataSource::Model},       // rule 3
    {"DEMO\\sub\\b.nkd", "depot/sub/b.nkd", CNkDataSource::Model},
    {"demo/p.nkx", "depot/p.nkx", CNkDataSource::Package},
    {"demo/p.nkx/x/y_1.nkd", "depot/p.nkx/x/y_1.nkd", CNkDataSource::Model},
    {"demo/link.nkd", nullptr, CNkDataSource::Model},  // a link out of the depot
    {"demo/missing.nkd", nullptr, CNkDataSource::Model},
    {"demo/../models/city.nkd", nullptr, CNkDataSource::Model},
    {"z.nkd", "pkgs/harbour.nkx/z.nkd", CNkDataSource::Model},  // rule 5: registry order wins
    {"only.nkd", "pkgs2/second.nkx/only.nkd", CNkDataSource::Model},
    {"models/city.nkd", nullptr, CNkDataSource::Model},  // no unregistered prefix
    {"nosuch", nullptr, CNkDataSource::Model},
    {"", nullptr, CNkDataSource::Model},
};

std::string RealOf(const fs::path& p) {
  return fs::canonical(p).string();
}

}  // namespace

TEST_F(NameResolution, RulesInOrder) {
  for (const auto& c : kNames) {
    SCOPED_TRACE(c.name);
    CNkRef<CNkDataSource> ds(CNkDataSources::GetInstance()->Find(U16(c.name).c_str()));
    if (c.file == nullptr) {
      EXPECT_FALSE(ds) << U8(ds ? ds->GetPath() : u"");
      continue;
    }
    ASSERT_TRUE(ds);
    EXPECT_EQ(U8(ds->GetPath()), RealOf(*root / c.file));
    EXPECT_EQ(ds->GetKind(), c.kind);
  }
}

// A registered name asked again and again (every host request asks its rights): what it finds
// follows the file its path names now: a link turned to another file, a file replaced by one of
// another kind, a file removed.
TEST_F(NameResolution, ARegisteredNameFollowsItsFileFromCallToCall) {
  const fs::path dir = Folder("names_moving");
  nktest::ModelDbBuilder(dir / "one.nkd").Write();
  nktest::ModelDbBuilder(dir / "two.nkd").Write();
  nktest::TileStoreBuilder(dir / "store.nkd").Meta("S", {1, 2, 3, 4, 5, 6}).Write();
  fs::create_symlink(dir / "one.nkd", dir / "live.nkd");
  nktest::RegistryBuilder().DataSource("live", dir / "live.nkd").Apply();
  const auto find = [] {
    CNkRef<CNkDataSource> ds(CNkDataSources::GetInstance()->Find(u"live"));
    return ds ? U8(ds->GetPath()) + (ds->GetKind() == CNkDataSource::TileStore ? " store" : "")
              : std::string("none");
  };
  EXPECT_EQ(find(), RealOf(dir / "one.nkd"));
  EXPECT_EQ(find(), RealOf(dir / "one.nkd"));
  fs::remove(dir / "live.nkd");
  fs::create_symlink(dir / "two.nkd", dir / "live.nkd");
  EXPECT_EQ(find(), RealOf(dir / "two.nkd"));
  fs::copy_file(dir / "store.nkd", dir / "two.nkd", fs::copy_options::overwrite_existing);
  EXPECT_EQ(find(), RealOf(dir / "two.nkd") + " store");
  fs::remove(dir / "two.nkd");
  EXPECT_EQ(find(), "none");
}

TEST_F(NameResolution, AbsolutePathsOnlyInsideRegisteredFolders) {
  struct {
    fs::path path;
    const char* file;
  } cases[] = {
      {*root / "depot/a.nkd", "depot/a.nkd"},                                // rule 4, as rule 3
      {*root / "depot/sub/../a.nkd", "depot/a.nkd"},                         // resolved first
      {*root / "pkgs/harbour.nkx/l/z_1.nkd", "pkgs/harbour.nkx/l/z_1.nkd"},  // as rule 2
      {*root / "outside/o.nkd", nullptr},
      {*root / "depot/link.nkd", nullptr},   // its real path is outside
      {*root / "models/city.nkd", nullptr},  // registered, but not a folder rule
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    CNkRef<CNkDataSource> ds(CNkDataSources::GetInstance()->Find(U16(c.path.string()).c_str()));
    if (c.file == nullptr) {
      EXPECT_FALSE(ds);
    } else {
      ASSERT_TRUE(ds);
      EXPECT_EQ(U8(ds->GetPath()), RealOf(*root / c.file));
    }
  }
}

TEST_F(NameResolution, PoolAnswersCodes) {
  CConnectionPool* pool = CConnectionPool::CreateInstance(true);
  struct {
    const char* name;
    int code;
    const char16_t* text;
  } cases[] = {
      {nullptr, 6, u"数据源参数为空"},
      {"", 6, u"数据源参数为空"},
      {"nosuch", 2, u"未发现数据源 nosuch"},
      {"demo/missing.nkd", 2, u"未发现数据源 demo/missing.nkd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "NULL");
    nktest::HandleGuard err;
    EXPECT_EQ(pool->GetConnection(c.name, err.Out()), nullptr);
    EXPECT_TRUE(nktest::IsErrorHandle(err.Get(), c.code, c.text));
  }
  // A file that is not a database, and one whose kind nobody knows.
  std::ofstream(*root / "depot/text.nkd") << "not a database, just text";
  nktest::ModelDbBuilder(*root / "depot/odd.nkd")
      .Sql("UPDATE NK_META SET VALUE = 'vector' WHERE KEY = 'kind'")
      .Write();
  nktest::HandleGuard e1, e2;
  EXPECT_EQ(pool->GetConnection("demo/text.nkd", e1.Out()), nullptr);
  EXPECT_TRUE(nktest::IsErrorHandle(e1.Get(), 13, u"打开数据源 demo/text.nkd 失败"));
  EXPECT_EQ(pool->GetConnection("demo/odd.nkd", e2.Out()), nullptr);
  EXPECT_TRUE(nktest::IsErrorHandle(e2.Get(), 13, u"数据源 demo/odd.nkd 的格式不受支持"));
}

namespace {
// A depot that lets anyone read, holding a file registered on its own without anonymous access,
// links to it, a registered package with its own rule, and a file nobody registered.
class SpellingRights : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root = new fs::path(Folder("spellings"));
    const fs::path& r = *root;
    nktest::ModelDbBuilder(r / "depot/secret.nkd").Write();
    nktest::ModelDbBuilder(r / "depot/public.nkd").Write();
    nktest::ModelDbBuilder(r / "depot/open.nkd").Write();
    nktest::ModelDbBuilder(r / "depot/twice.nkd").Write();
    fs::create_directories(r / "depot/sub");
    fs::create_symlink(r / "depot/secret.nkd", r / "depot/alias.nkd");
    fs::create_hard_link(r / "depot/secret.nkd", r / "depot/sub/hard.nkd");
    nktest::PackageBuilder p(r / "depot/p.nkx");
    p.Layer("x/y_1.nkd");
    p.Write();
    nktest::ModelDbBuilder(r / "closed/c.nkd").Write();
  }
  void SetUp() override {
    const fs::path& r = *root;
    nktest::RegistryBuilder()
        .Depot("demo", r / "depot", R"({"anonymous":"read"})")
        .Depot("shut", r / "closed", R"({"anonymous":"none","authenticated":"none"})")
        .DataSource("secret", r / "depot/secret.nkd", R"({"anonymous":"none"})")
        .DataSource("pkg", r / "depot/p.nkx", R"({"anonymous":"none"})")
        .DataSource("open-c", r / "closed/c.nkd", R"({"anonymous":"read"})")
        .DataSource("twice-a", r / "depot/twice.nkd",
                    R"({"anonymous":"read","authenticated":"read","users":{"ann":"write"}})")
        .DataSource("twice-b", r / "depot/twice.nkd",
                    R"({"anonymous":"none","authenticated":"write","users":{"bob":"none"}})")
        .Token("ann-token-1", "ann", false)
        .Token("bob-token-1", "bob", false)
        .Token("eve-token-1", "eve", false)
        .Apply();
  }
  static fs::path* root;
};
fs::path* SpellingRights::root = nullptr;

// "rw" letters of the anonymous caller, then of ann, bob and eve; "-" = no such data source.
std::string RightsOf(const std::u16string& name) {
  CNkRef<CNkDataSource> ds(CNkDataSources::GetInstance()->Find(name.c_str()));
  if (!ds) return "-";
  std::string out;
  for (const NkWChar* token :
       {static_cast<const NkWChar*>(nullptr), static_cast<const NkWChar*>(u"ann-token-1"),
        static_cast<const NkWChar*>(u"bob-token-1"), static_cast<const NkWChar*>(u"eve-token-1")}) {
    if (!out.empty()) out += ' ';
    out += std::string(ds->ReadEnable(token) ? "r" : ".") + (ds->WriteEnable(token) ? "w" : ".");
  }
  return out;
}
}  // namespace

TEST_F(SpellingRights, EverySpellingOfARegisteredFileAnswersItsOwnRule) {
  const std::string abs = root->string();
  const struct {
    std::string name;
    const char* rights;
  } cases[] = {
      {"secret", ".. r. r. r."},  // its registered name
      {"SECRET/", ".. r. r. r."},
      {"demo/secret.nkd", ".. r. r. r."},  // the depot would let anyone read
      {"DEMO/secret.nkd", ".. r. r. r."},
      {"demo\\secret.nkd", ".. r. r. r."},
      {"demo//secret.nkd", ".. r. r. r."},
      {"demo/secret.nkd/", ".. r. r. r."},
      {"demo\\\\secret.nkd\\", ".. r. r. r."},
      {abs + "/depot/secret.nkd", ".. r. r. r."},
      {abs + "//depot/./secret.nkd", ".. r. r. r."},
      {abs + "/depot/sub/../secret.nkd", ".. r. r. r."},
      {abs + "/closed/../depot/secret.nkd", ".. r. r. r."},
      {"demo/./secret.nkd", "-"},  // a rest holds no "." or ".." part
      {"demo/sub/../secret.nkd", "-"},
      {"demo/SECRET.NKD", "-"},           // file names keep their case
      {"demo/alias.nkd", ".. r. r. r."},  // a link to it
      {abs + "/depot/alias.nkd", ".. r. r. r."},
      {"demo/sub/hard.nkd", ".. r. r. r."},  // a second name of the same file
      {"demo/public.nkd", "r. r. r. r."},    // nobody registered it: the depot's rule
      {"Demo\\public.nkd/", "r. r. r. r."},
      {abs + "/depot/public.nkd", "r. r. r. r."},
      {"demo/p.nkx", ".. r. r. r."},  // a registered package and its layers
      {"demo/p.nkx/x/y_1.nkd", ".. r. r. r."},
      {"pkg/x/y_1.nkd", ".. r. r. r."},
      {abs + "/depot/p.nkx/x/y_1.nkd", ".. r. r. r."},
      {"shut/c.nkd", "r. r. r. r."},  // its own rule opens what the depot keeps shut
      {"twice-a", "r. rw r. r."},     // registered names keep their entries' rules
      {"twice-b", ".. rw .. rw"},
      {"demo/twice.nkd", ".. rw .. r."},  // other spellings: what both entries grant
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RightsOf(U16(c.name)), c.rights);
  }
}
