// Tileset documents on fixtures of the test kit, member by member: the root document with its
// extras and coordinate system, inner documents with their body and child URIs, variant suffixes
// and stamps, the embedded form, content volumes, and the errors that stop a document.
#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <map>

#include "TilesCoreTest.h"
#include "documents/TilesetDocument.h"
#include "nkfcu/NkErrorUtils.h"

using namespace tilestest;

namespace {

// The "asset" of every document, in member order; the bodies are z up, which clients of 1.0
// content would not assume.
Json Asset() {
  return Json{{"version", "0.0"}, {"tilesetVersion", "1.2.3"}, {"gltfUpAxis", "Z"}};
}

// The volumes of every tile as the database stores them, read with plain SQLite: a document
// must carry exactly these numbers.
struct StoredVolumes {
  Json bv, contentBv;  // contentBv null when none is stored
};
std::map<int, StoredVolumes> ReadVolumes(const std::filesystem::path& file, const char* table) {
  std::map<int, StoredVolumes> out;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  const std::string sql = std::string("SELECT OBJID, BV, CONTENTBV FROM ") + table;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
    StoredVolumes v;
    v.bv = Parse(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    if (sqlite3_column_type(st, 2) != SQLITE_NULL)
      v.contentBv = Parse(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
    out[sqlite3_column_int(st, 0)] = std::move(v);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// An edit the core would refuse, made with plain SQLite.
void ExecuteSql(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

class TilesetDocument : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto dir = nktest::TestInstall::Init().MakeFolder("documents");
    nktest::SmallTileset(dir / "small.nkd");
    s_small = ReadVolumes(dir / "small.nkd", "S7_TILESET");
    // Set 3 has no coordinate system: a childless root of class 4 with a box volume and a
    // sphere as content volume, simplified; set 4 has a class-less childless root.
    nktest::ModelDbBuilder b(dir / "bare.nkd");
    b.Set(3, "PIPES", "管线", std::nullopt).Set(4, "EMPTY", "空", std::nullopt);
    b.Class(4, "PIPE", "管", 3);
    nktest::TileSpec pipeRoot{1, std::nullopt, 4, 12.5};
    pipeRoot.bv = R"({"box":[1,2,3,10,0,0,0,20,0,0,0,30]})";
    pipeRoot.contentBv = R"({"sphere":[1,2,3,4.5]})";
    pipeRoot.simplified = true;
    pipeRoot.lastUpdate = 0xabcdef;
    b.Tile(3, pipeRoot);
    nktest::TileSpec classless{9, std::nullopt, std::nullopt, 1};
    classless.bv = R"({"sphere":[0,0,0,1]})";
    b.Tile(4, classless);
    b.Write();
    nktest::SmallTileset(dir / "broken.nkd");
    ExecuteSql(dir / "broken.nkd", "UPDATE S7_TILESET SET BV='{}' WHERE OBJID IN (150,160)");
    nktest::RegistryBuilder()
        .DataSource("small", dir / "small.nkd")
        .DataSource("bare", dir / "bare.nkd")
        .DataSource("broken", dir / "broken.nkd")
        .Apply();
  }

  static inline std::map<int, StoredVolumes> s_small;
  // The stored volume of a tile of "small", and its content volume (the volume where none).
  static const Json& Bv(int tile) { return s_small.at(tile).bv; }
  static const Json& ContentBv(int tile) {
    const StoredVolumes& v = s_small.at(tile);
    return v.contentBv.is_null() ? v.bv : v.contentBv;
  }

  // The tile of a fixture (+1), or NULL with a test failure.
  static CNkTile* OpenTile(const char* source, uint32_t setId, uint32_t tileId) {
    nktest::HandleGuard err;
    CNkRef<CNkThreadDBDataSource> c(
        CConnectionPool::CreateInstance(true)->GetConnection(source, err.Out()));
    if (!c) {
      ADD_FAILURE() << source << ": " << ErrorOf(err.Get());
      return nullptr;
    }
    CNkRef<CNkDBDataSource> ds(c->DS());
    CNkRef<CNkDataset> dataset(ds->OpenDataset());
    CNkRef<CNkSetOfTileset> set(dataset ? dataset->OpenSetOfTilesetById(setId) : nullptr);
    CNkRef<CNkTilesetTable> table(set ? set->TilesetTable() : nullptr);
    CNkTile* tile = table ? table->GetRow(tileId) : nullptr;
    if (tile == nullptr) ADD_FAILURE() << "no tile " << tileId << " in set " << setId;
    return tile;
  }

  // The document as WriteTilesetJson writes it, parsed; its length is checked against the text.
  static Json Document(const char* source, uint32_t setId, uint32_t tileId, bool embed,
                       const NkWChar* suffix) {
    uint32_t len = 99;
    nktest::HandleGuard err;
    Answer<char> text(
        nktiles::WriteTilesetJson(OpenTile(source, setId, tileId), embed, suffix, &len, err.Out()));
    EXPECT_TRUE(text) << ErrorOf(err.Get());
    if (!text) return Json();
    EXPECT_EQ(err.Get(), 0u);
    EXPECT_EQ(len, std::strlen(text.get()) + 1);
    return Parse(text.get());
  }
};

TEST_F(TilesetDocument, RootDocumentMemberByMember) {
  Json doc = Document("small", 7, 1, false, u"n");
  EXPECT_EQ(Keys(doc), (std::vector<std::string>{"asset", "Norka", "geometricError", "root"}));
  EXPECT_EQ(doc["asset"], Asset());
  EXPECT_EQ(doc["Norka"],
            (Json{{"reuseTex", true}, {"CS", {6378137, 298.257223563, 120, 5000000, 0, 1}}}));
  EXPECT_EQ(doc["geometricError"], 500);
  const Json& root = doc["root"];
  // A root with children shows no body of its own.
  EXPECT_EQ(Keys(root),
            (std::vector<std::string>{"boundingVolume", "refine", "geometricError", "children"}));
  EXPECT_EQ(root["boundingVolume"], Bv(1));
  EXPECT_EQ(root["refine"], "ADD");
  EXPECT_EQ(root["geometricError"], 500);
  // Children in key order; each an external tileset at the top of the layout, stamped with its
  // own last-update time (1700000000 + id) and the variant letter.
  ASSERT_EQ(root["children"].size(), 3u);
  const struct {
    int tile;
    double geometricError;
    const char* uri;
  } children[] = {
      {2, 5, "5/100/7_5_2_ver6553f102n.json"},
      {12, 5, "subTilesets/7_12_ver6553f10cn.json"},
      {160, 5, "5/200/7_5_160_ver6553f1a0n.json"},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(children[i].uri);
    const Json& child = root["children"][i];
    EXPECT_EQ(Keys(child),
              (std::vector<std::string>{"boundingVolume", "geometricError", "content"}));
    EXPECT_EQ(child["boundingVolume"], Bv(children[i].tile));
    EXPECT_EQ(child["geometricError"], children[i].geometricError);
    EXPECT_EQ(Keys(child["content"]), (std::vector<std::string>{"uri", "boundingVolume"}));
    EXPECT_EQ(child["content"]["uri"], children[i].uri);
    // No content volume stored: a copy of the child's own volume.
    EXPECT_EQ(child["content"]["boundingVolume"], child["boundingVolume"]);
  }
}

TEST_F(TilesetDocument, InnerDocuments) {
  const struct {
    uint32_t tile;
    const NkWChar* suffix;
    bool embed;
    const char* bodyUri;  // NULL: no content member
    std::vector<std::string> childUris;
  } cases[] = {
      // Tile 2 (class 5, bucket 100): its body beside it, a child of class 6 two folders over
      // and a child of its class in bucket 200, in key order.
      {2,
       u"n",
       false,
       "7_5_2_0_ver6553f102n.b3dm",
       {"../../6/100/7_6_7_ver6553f107n.json", "../200/7_5_150_ver6553f196n.json"}},
      // Embedded: only the body URI gains "embed/".
      {2,
       u"n",
       true,
       "embed/7_5_2_0_ver6553f102n.b3dm",
       {"../../6/100/7_6_7_ver6553f107n.json", "../200/7_5_150_ver6553f196n.json"}},
      // No suffix: glTF 1.0 of compiled models; raw Draco glTF 2.0 is "k".
      {2,
       nullptr,
       false,
       "7_5_2_0_ver6553f102.b3dm",
       {"../../6/100/7_6_7_ver6553f107.json", "../200/7_5_150_ver6553f196.json"}},
      {2,
       u"k",
       false,
       "7_5_2_0_ver6553f102k.b3dm",
       {"../../6/100/7_6_7_ver6553f107k.json", "../200/7_5_150_ver6553f196k.json"}},
      // A class-less tile has no body; its child of class 5 lies one folder up.
      {12, u"n", false, nullptr, {"../5/100/7_5_14_ver6553f10en.json"}},
      // An instanced leaf: an i3dm body with its own content volume.
      {7, u"j", false, "7_6_7_0_ver6553f107j.i3dm", {}},
      {150, u"", false, "7_5_150_0_ver6553f196.b3dm", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("tile " + std::to_string(c.tile) + (c.embed ? " embedded" : ""));
    Json doc = Document("small", 7, c.tile, c.embed, c.suffix);
    // Only a root document carries the extras.
    EXPECT_EQ(Keys(doc), (std::vector<std::string>{"asset", "geometricError", "root"}));
    // Every document, not only a root's, tells clients that the bodies are z up.
    EXPECT_EQ(doc["asset"], Asset());
    const Json& root = doc["root"];
    std::vector<std::string> keys{"boundingVolume", "refine", "geometricError"};
    if (c.bodyUri != nullptr) keys.push_back("content");
    if (!c.childUris.empty()) keys.push_back("children");
    EXPECT_EQ(Keys(root), keys);
    EXPECT_EQ(root["refine"], "REPLACE");
    EXPECT_EQ(root["boundingVolume"], Bv(static_cast<int>(c.tile)));
    if (c.bodyUri != nullptr) {
      // The body's volume is the tile's content volume, or a copy of its own volume.
      EXPECT_EQ(root["content"], (Json{{"uri", c.bodyUri},
                                       {"boundingVolume", ContentBv(static_cast<int>(c.tile))}}));
    }
    std::vector<std::string> uris;
    for (const Json& child : root.value("children", Json::array()))
      uris.push_back(child["content"]["uri"].get<std::string>());
    EXPECT_EQ(uris, c.childUris);
  }
}

TEST_F(TilesetDocument, ChildContentVolumeIsItsOwnWhereStored) {
  Json doc = Document("small", 7, 2, false, u"n");
  const Json& trees = doc["root"]["children"][0];  // tile 7
  ASSERT_FALSE(s_small.at(7).contentBv.is_null());
  EXPECT_EQ(trees["boundingVolume"], Bv(7));
  EXPECT_EQ(trees["content"]["boundingVolume"], s_small.at(7).contentBv);
  EXPECT_NE(trees["content"]["boundingVolume"], trees["boundingVolume"]);
}

TEST_F(TilesetDocument, ChildlessRootsAndSetsWithoutCoordinateSystem) {
  // A childless root with a class: its body lies in its class folder below the top; the
  // simplified flag shows in the body name; volumes are written as stored.
  Json pipes = Document("bare", 3, 1, false, u"r");
  EXPECT_EQ(Keys(pipes), (std::vector<std::string>{"asset", "Norka", "geometricError", "root"}));
  EXPECT_EQ(pipes["Norka"], (Json{{"reuseTex", true}}));  // no coordinate system, no "CS"
  EXPECT_EQ(pipes["geometricError"], 12.5);
  EXPECT_EQ(pipes["root"]["boundingVolume"],
            (Json{{"box", {1, 2, 3, 10, 0, 0, 0, 20, 0, 0, 0, 30}}}));
  EXPECT_EQ(pipes["root"]["content"], (Json{{"uri", "4/100/3_4_1_1_verabcdefr.b3dm"},
                                            {"boundingVolume", {{"sphere", {1, 2, 3, 4.5}}}}}));
  EXPECT_EQ(Document("bare", 3, 1, true, u"r")["root"]["content"]["uri"],
            "4/100/embed/3_4_1_1_verabcdefr.b3dm");
  // A class-less childless root has neither content nor children.
  Json empty = Document("bare", 4, 9, false, u"n");
  EXPECT_EQ(Keys(empty["root"]),
            (std::vector<std::string>{"boundingVolume", "refine", "geometricError"}));
}

TEST_F(TilesetDocument, TakesOverTheTileReference) {
  CNkTile* tile = OpenTile("small", 7, 2);
  ASSERT_NE(tile, nullptr);
  tile->AddRef();
  const int32_t before = tile->GetRefCount();
  uint32_t len = 0;
  nkFreeMem(nktiles::WriteTilesetJson(tile, false, nullptr, &len, nullptr));
  EXPECT_EQ(tile->GetRefCount(), before - 1);
  tile->Release();
  // Every reference taken on the way is given back, on success and on failure.
  nktest::LiveObjectCheck live;
  nkFreeMem(nktiles::WriteTilesetJson(OpenTile("small", 7, 1), false, u"n", &len, nullptr));
  nktest::HandleGuard err;
  EXPECT_EQ(nktiles::WriteTilesetJson(nullptr, false, u"n", &len, err.Out()), nullptr);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(err.Get(), 0u);
}

TEST_F(TilesetDocument, VolumesThatCannotBeRead) {
  // In "broken", the volumes of tiles 150 and 160 do not parse.
  const struct {
    uint32_t tile;
    const char* failed;  // the tile whose volume the error names
  } cases[] = {{1, "160"}, {150, "150"}, {2, "150"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tile);
    uint32_t len = 7;
    nktest::HandleGuard err;
    EXPECT_EQ(
        nktiles::WriteTilesetJson(OpenTile("broken", 7, c.tile), false, u"n", &len, err.Out()),
        nullptr);
    EXPECT_EQ(len, 0u);
    EXPECT_TRUE(nktest::IsErrorHandle(err.Get(), 16, NkStringUtils::FromUtf8(c.failed)))
        << ErrorOf(err.Get());
    // The error pointer may be NULL, and nothing is left behind either way.
    nktest::LiveObjectCheck live;
    EXPECT_EQ(nktiles::WriteTilesetJson(OpenTile("broken", 7, c.tile), false, u"n", &len, nullptr),
              nullptr);
  }
}

}  // namespace
