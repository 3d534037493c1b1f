// Deleting objects seen from the web client: the tile that held them is built again (its stamp
// changed, so the cached body misses), the new body no longer carries them, its parent's document
// names it by its new stamp, and once a tile is left empty its parent's document stops pointing
// at it. Also: two data sources whose names agree up to ".nkd" are each served their own rows.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "documents/TilesetDocument.h"
#include "nkcore/nkcore.h"
#include "nkcore/testkit/Fixtures.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkRef.h"
#include "nkfcu/testkit/Answers.h"
#include "nkfcu/testkit/Handles.h"
#include "nktiles/ObjectDeletion.h"
#include "router/UrlRouter.h"

namespace {
// One data source of its own per process: the tile cache reads the registry's cache path once.
const char* DataSource() {
  static const bool ready = [] {
    const std::filesystem::path root = nktest::TestInstall::Init().Root();
    std::filesystem::create_directories(root / "data");
    nktest::SmallTileset(root / "data" / "del.nkd");
    nktest::SmallTileset(root / "data" / "outside.nkd");
    // Two databases in one depot whose names share everything up to ".nkd"; the longer one
    // calls building 3 "SECRET3".
    std::filesystem::create_directories(root / "depot");
    nktest::SmallTileset(root / "depot" / "city.nkd");
    nktest::SmallTileset(root / "depot" / "city.nkd.private.nkd");
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open((root / "depot" / "city.nkd.private.nkd").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "UPDATE C_BUILDING SET NAME = 'SECRET3' WHERE OBJID = 3", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    nktest::RegistryBuilder()
        .DataSource("del", root / "data" / "del.nkd")
        .DataSource("outside", root / "data" / "outside.nkd")
        .Depot("demo", root / "depot")
        .Cache(root / "cache")
        .Apply();
    return true;
  }();
  (void)ready;
  return "del";
}

std::string Fetch(const char* url, const char* dataSource = DataSource()) {
  uint32_t length = 0;
  int type = 0;
  CNkObject* mime = nullptr;
  nktest::HandleGuard error;
  char* bytes = nktiles::GetDataByURLEx(dataSource, url, &length, &type, &mime, error.Out());
  nkCloseHandle(mime);
  EXPECT_NE(bytes, nullptr) << url;
  std::string out = bytes != nullptr ? std::string(bytes, length) : std::string();
  nkFreeMem(bytes);
  return out;
}

int DeleteObjects(const nktiles::ObjectIdMultimap& objects) {
  nktest::Answer a = nktest::TakeAnswer(nktiles::DeleteObjsInDB(DataSource(), &objects));
  return nktest::ErrorCodeOf(a);
}

bool Holds(const std::string& bytes, const std::string& text) {
  return bytes.find(text) != std::string::npos;
}

// The document of a tile of set 7 built now, past the cache (glTF 1.0 URIs, as the router's
// "/7_5_2.json" asks).
std::string FreshDocument(uint32_t tileId) {
  CNkRef<CNkThreadDBDataSource> c(
      CConnectionPool::CreateInstance(true)->GetConnection(DataSource(), nullptr));
  CNkRef<CNkDBDataSource> ds(c->DS());
  CNkRef<CNkDataset> dataset(ds->OpenDataset());
  CNkRef<CNkSetOfTileset> set(dataset->OpenSetOfTilesetById(7));
  CNkRef<CNkTilesetTable> table(set->TilesetTable());
  uint32_t length = 0;
  char* text = nktiles::WriteTilesetJson(table->GetRow(tileId), false, u"", &length, nullptr);
  std::string out = text != nullptr ? std::string(text) : std::string();
  nkFreeMem(text);
  return out;
}
}  // namespace

// Tile 150 of the fixture holds buildings B3 (id 3) and B4 (id 4) of class 5; its parent is tile 2.
TEST(DeletionThroughRouter, RebuildsTheTileAndPrunesItsParentsDocument) {
  const char* body = "/7_5_150.b3dm";
  const char* parent = "/7_5_2.json";
  const std::string before = Fetch(body);
  ASSERT_TRUE(Holds(before, "B3") && Holds(before, "B4"));
  EXPECT_EQ(Fetch(body), before);  // the second request is the cached body
  ASSERT_TRUE(Holds(Fetch(parent), "7_5_150"));

  ASSERT_EQ(DeleteObjects({{5, 4}}), 0);
  const std::string after = Fetch(body);
  EXPECT_NE(after, before);  // a new stamp: the cached body is not served again
  EXPECT_TRUE(Holds(after, "B3"));
  EXPECT_FALSE(Holds(after, "B4"));
  // Only tile 150 was stamped, yet its parent's cached document names it by the new stamp.
  const std::string parentAfter = Fetch(parent);
  EXPECT_TRUE(Holds(parentAfter, "7_5_150"));
  EXPECT_EQ(parentAfter, FreshDocument(2));

  ASSERT_EQ(DeleteObjects({{5, 3}}), 0);
  EXPECT_FALSE(Holds(Fetch(parent), "7_5_150"));  // the emptied tile is gone from the document
}

// A tile changed by another program (the sqlite3 shell) while this process serves it from its
// cache: the next request sees the new stamp and builds the new body, and one more is cached.
TEST(DeletionThroughRouter, ATileChangedByAnotherProcessIsBuiltAgain) {
  const char* url = "/7_5_150.b3dm";
  const std::string before = Fetch(url, "outside");
  ASSERT_TRUE(Holds(before, "B3"));
  EXPECT_EQ(Fetch(url, "outside"), before);
  const std::filesystem::path file = nktest::TestInstall::Init().Root() / "data" / "outside.nkd";
  const std::string shell =
      "sqlite3 '" + file.string() +
      "' \"UPDATE C_BUILDING SET NAME = 'OUTSIDE3' WHERE OBJID = 3; UPDATE S7_TILESET SET "
      "LastUpdateTime = LastUpdateTime + 1 WHERE OBJID = 150\"";
  ASSERT_EQ(std::system(shell.c_str()), 0);
  const std::string after = Fetch(url, "outside");
  EXPECT_TRUE(Holds(after, "OUTSIDE3"));
  EXPECT_FALSE(Holds(after, "B3"));
  EXPECT_EQ(Fetch(url, "outside"), after);
}

// Tile 150 holds building 3: "B3" in one database, "SECRET3" in the other.
TEST(DeletionThroughRouter, SourcesWhoseNamesShareAPrefixUpToNkdKeepTheirOwnRows) {
  const char* url = "/7_5_150.b3dm";
  const std::string secret = Fetch(url, "demo/city.nkd.private.nkd");
  ASSERT_TRUE(Holds(secret, "SECRET3"));
  const std::string city = Fetch(url, "demo/city.nkd");
  EXPECT_TRUE(Holds(city, "B3"));
  EXPECT_FALSE(Holds(city, "SECRET3"));
  EXPECT_EQ(Fetch(url, "demo/city.nkd"), city);  // and from the cache
  EXPECT_EQ(Fetch(url, "demo/city.nkd.private.nkd"), secret);
}
