// The data-source reports and the set and tileset handles on the C++ side: what the lists hold
// and in which order, the info of sets, read-only data sources, handles of the wrong class,
// unknown data sources, and the pool's view of the connections the handles hold.
#include <cstring>
#include <fstream>
#include <sstream>

#include "HandleFixtures.h"
#include "TilesCoreTest.h"
#include "handles/SetOfTilesetHandles.h"
#include "handles/TilesetHandles.h"
#include "nkos/NkOs.h"
#include "nktiles/DataSourceQueries.h"
#include "nktiles/HandleQueries.h"

using namespace tilestest;

namespace {

class DataSourceHandles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WriteHandleFixtures(nktest::TestInstall::Init().MakeFolder("handles"));
  }
};

// Closes a handle at scope end.
struct Handle {
  CNkObject* p = nullptr;
  ~Handle() { nkCloseHandle(reinterpret_cast<uint64_t>(p)); }
};

struct SetFacts {
  uint32_t id;
  std::string type, typeName;
  uint32_t roots;
  std::vector<uint32_t> rootIds, rootClasses;
};

SetFacts FactsOf(CNkObject* set) {
  SetFacts f{};
  char type[nktiles::kSetTypeUnits], typeName[nktiles::kSetTypeNameUnits];
  nktiles::GetSetOfTilesetInfo(set, &f.id, type, typeName);
  f.type = type;
  f.typeName = typeName;
  Handle roots;
  nktest::HandleGuard err;
  f.roots = nktiles::GetTilesetList(set, &roots.p, err.Out());
  EXPECT_EQ(err.Get(), 0u) << ErrorOf(err.Get());
  for (uint32_t i = 0; i < f.roots; ++i) {
    Handle t{nktiles::GetTileset(roots.p, static_cast<int>(i))};
    f.rootIds.push_back(nktiles::GetTilesetId(t.p));
    f.rootClasses.push_back(nktiles::GetTilesetGeoClassId(t.p));
  }
  return f;
}

TEST_F(DataSourceHandles, SetsAndTheirRoots) {
  const uint32_t kNone = nktiles::kNoId;
  const struct {
    const char* source;
    std::vector<SetFacts> sets;
  } cases[] = {
      {"small", {{7, "CITY", "小城", 1, {1}, {5}}}},
      // Sets by id; roots ordered by class; a set without roots lists none.
      {"multi",
       {{2, "road", "道路", 2, {2, 1}, {3, 4}},
        {3, "EMPTY", "空", 0, {}, {}},
        {5, "LOTS", "许多", 9, {1, 2, 3, 4, 5, 6, 7, 8, 9}, std::vector<uint32_t>(9, kNone)},
        {9, "ODD", "怪", 1, {4}, {9}}}},
      // A read-only data source: one set (1, "map", its map name) with one tileset whose ids
      // are unknown.
      {"ro", {{1, "map", "海港", 1, {kNone}, {kNone}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Handle list;
    nktest::HandleGuard err;
    const uint32_t count = nktiles::GetSetOfTilesetList(c.source, &list.p, err.Out());
    ASSERT_EQ(count, c.sets.size()) << ErrorOf(err.Get());
    EXPECT_EQ(err.Get(), 0u);
    for (uint32_t i = 0; i < count; ++i) {
      SCOPED_TRACE(i);
      Handle set{nktiles::GetSetOfTileset(list.p, static_cast<int>(i))};
      SetFacts f = FactsOf(set.p);
      EXPECT_EQ(f.id, c.sets[i].id);
      EXPECT_EQ(f.type, c.sets[i].type);
      EXPECT_EQ(f.typeName, c.sets[i].typeName);
      EXPECT_EQ(f.roots, c.sets[i].roots);
      EXPECT_EQ(f.rootIds, c.sets[i].rootIds);
      EXPECT_EQ(f.rootClasses, c.sets[i].rootClasses);
    }
    EXPECT_EQ(nktiles::GetSetOfTileset(list.p, -1), nullptr);
    EXPECT_EQ(nktiles::GetSetOfTileset(list.p, static_cast<int>(count)), nullptr);
  }
}

TEST_F(DataSourceHandles, SetInfoCutsToItsBuffers) {
  Handle list;
  ASSERT_EQ(nktiles::GetSetOfTilesetList("multi", &list.p, nullptr), 4u);
  Handle set{nktiles::GetSetOfTileset(list.p, 0)};
  // Small buffers as the caller gives them: 32 and 64 units and a NUL; the UTF-16 form too.
  NkWChar type[nktiles::kSetTypeUnits], typeName[nktiles::kSetTypeNameUnits];
  uint32_t id = 0;
  nktiles::GetSetOfTilesetInfoW(set.p, &id, type, typeName);
  EXPECT_EQ(id, 2u);
  EXPECT_EQ(std::u16string(type), u"road");
  EXPECT_EQ(std::u16string(typeName), u"道路");
  // Every out-pointer may be NULL.
  nktiles::GetSetOfTilesetInfo(set.p, nullptr, nullptr, nullptr);
  nktiles::GetSetOfTilesetInfoW(set.p, nullptr, nullptr, nullptr);
}

TEST_F(DataSourceHandles, ListsGrowByTheArrayRule) {
  Handle list;
  ASSERT_EQ(nktiles::GetSetOfTilesetList("multi", &list.p, nullptr), 4u);
  Handle lots{nktiles::GetSetOfTileset(list.p, 2)};
  Handle roots;
  ASSERT_EQ(nktiles::GetTilesetList(lots.p, &roots.p, nullptr), 9u);
  // The ninth item grew the array from 8 entries to 16.
  auto* tilesets = nk_cast<nktiles::CTilesetList>(roots.p);
  ASSERT_NE(tilesets, nullptr);
  EXPECT_EQ(tilesets->Capacity(), 16);
  auto* sets = nk_cast<nktiles::CSetOfTilesetList>(list.p);
  ASSERT_NE(sets, nullptr);
  EXPECT_EQ(sets->Capacity(), 8);
}

TEST_F(DataSourceHandles, HandlesOfTheWrongClass) {
  Handle list, set, roots, tileset;
  ASSERT_EQ(nktiles::GetSetOfTilesetList("small", &list.p, nullptr), 1u);
  set.p = nktiles::GetSetOfTileset(list.p, 0);
  ASSERT_EQ(nktiles::GetTilesetList(set.p, &roots.p, nullptr), 1u);
  tileset.p = nktiles::GetTileset(roots.p, 0);
  ASSERT_NE(tileset.p, nullptr);
  CNkObject* plain = new CNkObject();  // a live object of no handle class
  for (CNkObject* wrong : {static_cast<CNkObject*>(nullptr), plain, list.p, tileset.p}) {
    SCOPED_TRACE(wrong == nullptr ? "NULL" : U8(wrong->GetThisClass()->GetName()));
    // Not a set handle: error 6 from the root list, *outList untouched.
    CNkObject* untouched = plain;
    nktest::HandleGuard err;
    EXPECT_EQ(nktiles::GetTilesetList(wrong, &untouched, err.Out()), 0u);
    EXPECT_EQ(untouched, plain);
    EXPECT_TRUE(nktest::IsErrorHandle(err.Get(), 6, u"第一个参数不是有效的SetOfTileset句柄"));
    uint32_t id = 99;
    char type[nktiles::kSetTypeUnits] = "x";
    nktiles::GetSetOfTilesetInfo(wrong, &id, type, nullptr);
    EXPECT_EQ(id, 99u);
    EXPECT_STREQ(type, "x");
  }
  for (CNkObject* wrong : {static_cast<CNkObject*>(nullptr), plain, set.p, roots.p}) {
    // Not a tileset handle.
    EXPECT_EQ(nktiles::GetTilesetId(wrong), nktiles::kNoId);
    EXPECT_EQ(nktiles::GetTilesetGeoClassId(wrong), nktiles::kNoId);
    uint32_t len = 5;
    nktest::HandleGuard err;
    EXPECT_EQ(nktiles::GetTilesetDataByHandle(wrong, &len, err.Out()), nullptr);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(err.Get(), 0u);
  }
  // Not a list: the set list answers NULL, the tileset list the all-ones value.
  EXPECT_EQ(nktiles::GetSetOfTileset(roots.p, 0), nullptr);
  EXPECT_EQ(nktiles::GetTileset(list.p, 0), nktiles::NotATilesetListAnswer());
  EXPECT_EQ(nktiles::GetTileset(nullptr, 0), nktiles::NotATilesetListAnswer());
  EXPECT_EQ(nktiles::GetTileset(roots.p, 1), nullptr);
  EXPECT_EQ(nktiles::GetTileset(roots.p, -1), nullptr);
  plain->Release();
}

TEST_F(DataSourceHandles, UnknownDataSource) {
  CNkObject* untouched = reinterpret_cast<CNkObject*>(0x10);
  nktest::HandleGuard err;
  EXPECT_EQ(nktiles::GetSetOfTilesetList("nosuch", &untouched, err.Out()), 0u);
  EXPECT_EQ(untouched, reinterpret_cast<CNkObject*>(0x10));
  EXPECT_TRUE(nktest::IsErrorHandle(err.Get(), 2)) << ErrorOf(err.Get());
  // Without an error pointer the error is dropped and nothing is left alive.
  nktest::LiveObjectCheck live;
  EXPECT_EQ(nktiles::GetSetOfTilesetList("nosuch", &untouched, nullptr), 0u);
  EXPECT_EQ(nktiles::GetSetOfTilesetList(nullptr, &untouched, nullptr), 0u);
}

TEST_F(DataSourceHandles, DocumentsByHandle) {
  {
    Handle list, set, roots, tileset;
    ASSERT_EQ(nktiles::GetSetOfTilesetList("small", &list.p, nullptr), 1u);
    set.p = nktiles::GetSetOfTileset(list.p, 0);
    ASSERT_EQ(nktiles::GetTilesetList(set.p, &roots.p, nullptr), 1u);
    tileset.p = nktiles::GetTileset(roots.p, 0);
    // glTF 1.0 of compiled models, not embedded: no variant letter in the URIs. Asked twice, as
    // the handle keeps its own reference to the tile.
    for (int round = 0; round < 2; ++round) {
      uint32_t len = 0;
      nktest::HandleGuard err;
      Answer<char> text(nktiles::GetTilesetDataByHandle(tileset.p, &len, err.Out()));
      ASSERT_TRUE(text) << ErrorOf(err.Get());
      EXPECT_EQ(len, std::strlen(text.get()) + 1);
      Json doc = Parse(text.get());
      EXPECT_EQ(doc["root"]["children"][0]["content"]["uri"], "5/100/7_5_2_ver6553f102.json");
      EXPECT_TRUE(doc.contains("Norka"));
    }
  }
  // A read-only data source answers its root document, or its error as the text itself.
  const struct {
    const char* source;
    const char* text;
  } readOnly[] = {
      {"ro", kReadOnlyRoot},
      {"ro-bare", R"({"Error":{"ErrorCode":2,"DisplayText":"未发现数据 tileset.json"}})"},
  };
  for (const auto& c : readOnly) {
    SCOPED_TRACE(c.source);
    Handle list, set, roots, tileset;
    ASSERT_EQ(nktiles::GetSetOfTilesetList(c.source, &list.p, nullptr), 1u);
    set.p = nktiles::GetSetOfTileset(list.p, 0);
    ASSERT_EQ(nktiles::GetTilesetList(set.p, &roots.p, nullptr), 1u);
    tileset.p = nktiles::GetTileset(roots.p, 0);
    uint32_t len = 0;
    nktest::HandleGuard err;
    Answer<char> text(nktiles::GetTilesetDataByHandle(tileset.p, &len, err.Out()));
    ASSERT_TRUE(text);
    EXPECT_EQ(Parse(text.get()), Parse(c.text));
    EXPECT_EQ(len, std::strlen(text.get()) + 1);
    EXPECT_EQ(err.Get(), 0u);  // no error handle for a read-only source
  }
}

// The pool entry of a data source opened by this thread.
int IndexOf(const char* name) {
  for (int i = 0; i < nktiles::GetConnectionCount(); ++i) {
    char ds[nktiles::kConnectionNameUnits];
    uint32_t thread = 0;
    if (nktiles::GetConnectionInfo(i, ds, &thread, nullptr, nullptr) &&
        std::string(ds) == std::string(name).substr(0, 32) && thread == nkos::CurrentThreadId())
      return i;
  }
  return -1;
}

TEST_F(DataSourceHandles, ConnectionReports) {
  Handle keep;
  ASSERT_EQ(nktiles::GetSetOfTilesetList("small", &keep.p, nullptr), 1u);
  EXPECT_GE(nktiles::GetConnectionCount(), 1);
  const int index = IndexOf("small");
  ASSERT_GE(index, 0);
  uint32_t before = 0, lastUsed = 0;
  ASSERT_TRUE(nktiles::GetConnectionInfo(index, nullptr, nullptr, &lastUsed, &before));
  {
    // A list of one set holds the connection twice: itself and its item.
    Handle list;
    ASSERT_EQ(nktiles::GetSetOfTilesetList("small", &list.p, nullptr), 1u);
    uint32_t with = 0;
    ASSERT_TRUE(nktiles::GetConnectionInfo(index, nullptr, nullptr, nullptr, &with));
    EXPECT_EQ(with, before + 2);
  }
  uint32_t after = 0;
  ASSERT_TRUE(nktiles::GetConnectionInfo(index, nullptr, nullptr, nullptr, &after));
  EXPECT_EQ(after, before);
  // A name of 40 characters comes back as its first 32 and a NUL.
  Handle longList;
  ASSERT_EQ(nktiles::GetSetOfTilesetList(kLongName, &longList.p, nullptr), 1u);
  const int longIndex = IndexOf(kLongName);
  ASSERT_GE(longIndex, 0);
  char name[nktiles::kConnectionNameUnits + 4];
  std::memset(name, 'x', sizeof name);
  ASSERT_TRUE(nktiles::GetConnectionInfo(longIndex, name, nullptr, nullptr, nullptr));
  EXPECT_EQ(std::string(name), std::string(kLongName, 32));
  EXPECT_EQ(name[33], 'x');  // nothing past the 33 bytes
  // Past the end: false, nothing written.
  uint32_t thread = 77;
  EXPECT_FALSE(
      nktiles::GetConnectionInfo(nktiles::GetConnectionCount(), name, &thread, nullptr, nullptr));
  EXPECT_FALSE(nktiles::GetConnectionInfo(-1, name, &thread, nullptr, nullptr));
  EXPECT_EQ(thread, 77u);
}

TEST_F(DataSourceHandles, ReloadOfTheRegistry) {
  EXPECT_TRUE(nktiles::ReloadDataSources());  // unchanged file
  const auto file = nktest::TestInstall::Init().Root() / "NorkaCore.json";
  std::string saved;
  {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    saved = text.str();
  }
  std::filesystem::remove(file);  // a new file, not an edit of the old one's inode
  std::ofstream(file) << "{ not json";
  EXPECT_FALSE(nktiles::ReloadDataSources());  // the old registry stays in use
  Handle list;
  EXPECT_EQ(nktiles::GetSetOfTilesetList("small", &list.p, nullptr), 1u);
  std::filesystem::remove(file);
  std::ofstream(file, std::ios::binary) << saved;
  EXPECT_TRUE(nktiles::ReloadDataSources());
}

}  // namespace
