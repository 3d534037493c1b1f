// Read-only data sources: the tile store's paths, types and documents, its map name and extent,
// packages with and without their store, a package's read-only dataset, connection info.
#include <fstream>

#include "CoreTest.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkJson.h"

using namespace coretest;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

class ReadOnly : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = Folder("ro");
    nktest::TileStoreBuilder(dir / "earth.nkd")
        .Meta("地球", {70, 140, 10, 55, 9000, -100})
        .PutJson("tileset.json", "\xEF\xBB\xBF{\"asset\":{\"version\":\"1.0\"}}")
        .Put("a/b.b3dm", ".b3dm", Bytes("b3dm-bytes"))
        .Put("img/x.png", ".PNG", Bytes("png"))
        .Put("bad.json", ".json", Bytes("{not json"))
        .Put("empty.bin", ".bin", {})
        .TileJson("{\"jsonp\":true}")
        .Write();
    nktest::TileStoreBuilder(dir / "plain.nkt").PutJson("other.json", "{}").Write();
    nktest::PackageBuilder withStore(dir / "harbour.nkx");
    withStore.Manifest(
        R"({"format":"nkx","version":1,"mapName":"港口","extent":[1,2,3,4,5,6],"dataset":"main.nkd"})");
    withStore.Store().PutJson("tileset.json", "{\"root\":1}");
    nktest::SmallTileset(dir / "harbour.nkx/main.nkd");
    withStore.Write();
    nktest::PackageBuilder bare(dir / "empty.nkx");
    bare.Write();
    nktest::RegistryBuilder()
        .DataSource("earth", dir / "earth.nkd")
        .DataSource("plain", dir / "plain.nkt")
        .DataSource("harbour.nkx", dir / "harbour.nkx")
        .DataSource("empty.nkx", dir / "empty.nkx")
        .Apply();
  }
  void TearDown() override { CConnectionPool::CreateInstance(true)->CloseIdle(0); }
  fs::path dir;
};

}  // namespace

TEST_F(ReadOnly, StorePaths) {
  CNkRef<CNkThreadDBDataSource> c(Connect("earth"));
  CNkRef<CNkDBDataSource> ds(c->DS());
  EXPECT_TRUE(ds->IsReadOnlyDataSource());
  struct {
    const NkWChar* path;
    const char* type;  // nullptr: refused with code
    int code;
  } cases[] = {
      {u"a/b.b3dm", ".b3dm", 0},    {u"/a/b.b3dm", ".b3dm", 0},
      {u"\\a\\b.b3dm", ".b3dm", 0}, {u"a//b.b3dm", ".b3dm", 0},
      {u"img/x.png", ".PNG", 0},    {u"A/B.B3DM", nullptr, 2},  // exact case
      {u"a/./b.b3dm", nullptr, 2},  {u"../a/b.b3dm", nullptr, 2},
      {u"/", nullptr, 2},           {u"", nullptr, 16},
      {nullptr, nullptr, 16},       {u"empty.bin", nullptr, 16},
      {u"nosuch.b3dm", nullptr, 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(U8(k.path));
    ds->ClearError();
    CNkString type;
    uint32_t len = 77;
    uint8_t* data = ds->GetTileData(k.path, &type, &len);
    if (k.type == nullptr) {
      EXPECT_EQ(data, nullptr);
      EXPECT_EQ(len, 0u);
      EXPECT_EQ(ds->GetErrorCode(), k.code);
      continue;
    }
    ASSERT_NE(data, nullptr) << Status(ds.get());
    EXPECT_EQ(U8(type.c_str()), k.type);
    EXPECT_GT(len, 0u);
    nkFreeMem(data);
  }
  EXPECT_EQ(Status(ds.get()), "2 未发现数据 nosuch.b3dm");
}

TEST_F(ReadOnly, DocumentsNameAndExtent) {
  CNkRef<CNkThreadDBDataSource> c(Connect("earth"));
  CNkRef<CNkDBDataSource> ds(c->DS());
  CMyJsonObj json;
  EXPECT_TRUE(ds->GetRootTileJson(json)) << Status(ds.get());  // a BOM is allowed
  std::string text;
  json.AppendUTF8Json(text);
  EXPECT_EQ(text, "{\"asset\":{\"version\":\"1.0\"}}");
  CMyJsonObj other;
  EXPECT_FALSE(ds->GetTileJson(u"a/b.b3dm", other));
  EXPECT_EQ(ds->GetErrorCode(), 5);
  EXPECT_FALSE(ds->GetTileJson(u"bad.json", other));
  EXPECT_EQ(ds->GetErrorCode(), 5);
  EXPECT_EQ(U8(ds->MapName()), "地球");
  double e[6];
  ASSERT_TRUE(ds->Extent(e));
  EXPECT_EQ(e[0], 70);
  EXPECT_EQ(e[5], -100);
  EXPECT_EQ(CNkRef<CNkDataset>(ds->OpenDataset()).get(), nullptr);
  EXPECT_EQ(Status(ds.get()), "12 只读数据源不支持该操作");
  // The store's file is the connection's database; "tile.json" lies beside it.
  CNkRef<CNkDBConnectionInfo> info(ds->GetConnectionInfo());
  EXPECT_EQ(U8(info->GetDatabase()), fs::canonical(dir / "earth.nkd").string());
  EXPECT_EQ(U8(info->GetProvider()), "sqlite");
  EXPECT_TRUE(fs::exists(fs::path(U8(info->GetDatabase())).parent_path() / "tile.json"));
  // A store without meta answers its data-source name and no extent.
  CNkRef<CNkThreadDBDataSource> p(Connect("plain"));
  CNkRef<CNkDBDataSource> pds(p->DS());
  EXPECT_EQ(U8(pds->MapName()), "plain");
  EXPECT_FALSE(pds->Extent(e));
  CMyJsonObj missing;
  EXPECT_FALSE(pds->GetRootTileJson(missing));
  EXPECT_EQ(Status(pds.get()), "2 未发现数据 tileset.json");
}

TEST_F(ReadOnly, Packages) {
  CNkRef<CNkThreadDBDataSource> c(Connect("harbour.nkx"));
  CNkRef<CNkDBDataSource> ds(c->DS());
  EXPECT_TRUE(ds->IsReadOnlyDataSource());
  EXPECT_EQ(U8(ds->MapName()), "港口");
  double e[6];
  ASSERT_TRUE(ds->Extent(e));
  EXPECT_EQ(e[3], 4);
  CMyJsonObj root;
  EXPECT_TRUE(ds->GetRootTileJson(root)) << Status(ds.get());
  CNkRef<CNkDBConnectionInfo> info(ds->GetConnectionInfo());
  EXPECT_EQ(U8(info->GetDatabase()), fs::canonical(dir / "harbour.nkx").string() + "/tiles.nkt");
  // Its model database opens read-only: reading works, writing answers 12.
  CNkRef<CNkDataset> d(ds->OpenDataset());
  ASSERT_TRUE(d) << Status(ds.get());
  CNkRef<CNkSetOfTileset> set(d->OpenSetOfTilesetById(7));
  EXPECT_TRUE(set) << Status(d.get());
  CNkRef<CNkDBDataSource> inner(d->GetDataSource());
  EXPECT_FALSE(inner->ExecuteSQL(u"DELETE FROM NK_DATAOPLOG"));
  EXPECT_EQ(inner->GetErrorCode(), 12);
  EXPECT_EQ(d->GetErrorCode(), 12);
  EXPECT_FALSE(inner->BeginTransaction());
  CNkRef<CNkTable> log(inner->OpenTable(u"NK_DATAOPLOG"));
  CNkRef<CNkRow> row(log->CreateRowBuffer());
  row->SetValue(u"DATE", 1);
  EXPECT_FALSE(log->InsertRow(row.get()));
  EXPECT_EQ(log->GetErrorCode(), 12);
  // A package without a store or manifest: every lookup answers 2, the folder names the map.
  CNkRef<CNkThreadDBDataSource> ec(Connect("empty.nkx"));
  CNkRef<CNkDBDataSource> eds(ec->DS());
  EXPECT_EQ(U8(eds->MapName()), "empty");
  uint32_t len = 0;
  EXPECT_EQ(eds->GetTileData(u"tileset.json", nullptr, &len), nullptr);
  EXPECT_EQ(eds->GetErrorCode(), 2);
  EXPECT_EQ(CNkRef<CNkDataset>(eds->OpenDataset()).get(), nullptr);
  EXPECT_EQ(eds->GetErrorCode(), 12);
}

TEST(ConnectionInfo, ConnectionStrings) {
  struct {
    const NkWChar* text;
    const char* server;  // nullptr: refused
    int port;
    const char* database;
    const char* user;
    const char* password;
    bool secure;
  } cases[] = {
      {u"http://gis.example.com/arcgis/rest", "gis.example.com", 80, "/arcgis/rest", "", "", false},
      {u"https://gis.example.com:8443", "gis.example.com", 8443, "", "", "", true},
      {u"HTTPS://me:secret@host/x", "host", 443, "/x", "me", "secret", true},
      {u"Server=db1;Port=5432;Database=city;UID=reader;PWD=s3cret", "db1", 5432, "city", "reader",
       "s3cret", false},
      {u"host = db2 ; initial catalog = \"a;b\" ; user id=x; password=\"p\"\"q\"", "db2", 0, "a;b",
       "x", "p\"q", false},
      {u"Data Source=db3;Provider=SQLOLEDB", "db3", 0, "", "", "", false},
      {u"Database=city;Password=topsecret", nullptr, 0, "", "", "", false},  // no server
      {u"Server=db1;Port=99999", nullptr, 0, "", "", "", false},
      {u"Server=db1;Port=abc", nullptr, 0, "", "", "", false},
      {u"Server=db1;Password=\"open", nullptr, 0, "", "", "", false},
      {u"http://:80/x", nullptr, 0, "", "", "", false},
      {u"", nullptr, 0, "", "", "", false},
      {nullptr, nullptr, 0, "", "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.text));
    CNkObject* err = new CNkObject();
    CNkRef<CNkDBConnectionInfo> info(CNkDBConnectionInfo::FromConnectionString(c.text, err));
    if (c.server == nullptr) {
      EXPECT_FALSE(info);
      EXPECT_EQ(err->GetErrorCode(), 5);
      EXPECT_EQ(U8(err->GetErrorMsg()).find("secret"), std::string::npos)
          << "the password never shows";
      EXPECT_EQ(U8(err->GetErrorMsg()).find("open"), std::string::npos);
    } else {
      ASSERT_TRUE(info) << Status(err);
      EXPECT_EQ(U8(info->GetServer()), c.server);
      EXPECT_EQ(info->GetPort(), c.port);
      EXPECT_EQ(U8(info->GetDatabase()), c.database);
      EXPECT_EQ(U8(info->GetUser()), c.user);
      EXPECT_EQ(U8(info->GetPassword()), c.password);
      EXPECT_EQ(info->IsSecure(), c.secure);
      const std::string text = U8(info->ToString().c_str());
      if (*c.password) {
        EXPECT_EQ(text.find(c.password), std::string::npos) << text;
      }
    }
    err->Release();
  }
  EXPECT_EQ(CNkDBConnectionInfo::FromConnectionString(u"Database=x", nullptr),
            nullptr);  // no error object: fine
  CNkObject* err = new CNkObject();
  EXPECT_EQ(CNkDBConnectionInfo::FromConnectionString(u"Database=city;Password=topsecret", err),
            nullptr);
  EXPECT_EQ(Status(err), "5 连接字符串无效：database=city;password=***");
  err->Release();
}
