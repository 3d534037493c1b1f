// The model database as the tile service reads it (the SmallTileset fixture): dataset, sets,
// tiles and their volumes, classes and objects, blocks, materials, techniques, textures,
// coordinate systems and the operation log.
#include <sqlite3.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "CoreTest.h"
#include "nkfcu/NkCollection.h"
#include "nkfcu/NkJson.h"

using namespace coretest;
namespace fs = std::filesystem;

namespace {

// Builds a small tileset database for each test, registers it as the data source "small" and opens
// the chain the tests start from: connection, data source, dataset, set 7 and its tileset table.
// The tests ask these objects for rows, names, volumes, models and textures, and compare the
// answers, and the status text of the object asked, with what the database holds. A test that
// needs odd data calls Open again with SQL edits, which releases the whole chain, writes the
// database anew and reopens it. Class references and attribute fields are tested apart from the
// fixture, on a database of their own.
class Model : public ::testing::Test {
 protected:
  void SetUp() override { Open({}); }
  // The fixture, with raw edits for fault cases.
  void Open(const std::vector<std::string>& edits) {
    // A test that passes edits gets here with the objects from SetUp still open, so they are
    // released before the database is written again.
    Close();
    dir = Folder("model");
    nktest::SmallTileset(dir / "small.nkd");
    // The edits go in through plain SQLite, and that handle is closed before the source is
    // registered and connected, so the model objects meet the edited rows from their first read.
    if (!edits.empty()) {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open((dir / "small.nkd").c_str(), &db), SQLITE_OK);
      for (const auto& e : edits)
        EXPECT_EQ(sqlite3_exec(db, e.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << e;
      sqlite3_close(db);
    }
    nktest::RegistryBuilder().DataSource("small", dir / "small.nkd").Apply();
    conn.reset(Connect("small"));
    ds.reset(conn->DS());
    dataset.reset(ds->OpenDataset());
    // A fatal assertion returns from Open alone. Under SetUp it also keeps the test body from
    // running, but a body that called Open itself goes on after it.
    ASSERT_TRUE(dataset) << Status(ds.get());
    set.reset(dataset->OpenSetOfTilesetById(7));
    ASSERT_TRUE(set) << Status(dataset.get());
    tiles.reset(set->TilesetTable());
    ASSERT_TRUE(tiles) << Status(set.get());
  }
  // References go in the reverse of the order Open took them, table before set before dataset, and
  // the pool is asked to close idle connections only once conn is given up. It also has to work on
  // empty members, since the first Open of a test calls it before anything was opened.
  void Close() {
    tiles.reset();
    set.reset();
    dataset.reset();
    ds.reset();
    conn.reset();
    CConnectionPool::CreateInstance(true)->CloseIdle(0);
  }
  // Runs after the test body has returned, so the references a test held in local variables are
  // gone before the chain is released.
  void TearDown() override { Close(); }
  // Hands back the raw row, which each caller wraps in a CNkRef to release it. A missing tile is
  // recorded with the table's status, but as a non-fatal failure, so null still reaches the
  // caller.
  CNkTile* Tile(uint32_t id) {
    CNkTile* t = tiles->GetRow(id);
    EXPECT_NE(t, nullptr) << id << ": " << Status(tiles.get());
    return t;
  }
  fs::path dir;
  // Members are destroyed in the reverse of their declaration, so this order matches Close: tiles
  // first, conn last.
  CNkRef<CNkThreadDBDataSource> conn;
  CNkRef<CNkDBDataSource> ds;
  CNkRef<CNkDataset> dataset;
  CNkRef<CNkSetOfTileset> set;
  CNkRef<CNkTilesetTable> tiles;
};

// A key the object lacks gives an empty vector: operator[] on a non-const object adds a null under
// it, and looping over null visits nothing.
std::vector<double> Numbers(const std::string& json, const std::string& key) {
  nlohmann::ordered_json j;
  std::string err;
  EXPECT_TRUE(NkParseJson(json, j, err)) << json;
  std::vector<double> v;
  for (const auto& x : j[key]) v.push_back(x.get<double>());
  return v;
}

// Takes ownership of the object and deletes it, so the result of a Create call can be passed
// straight in. Null gives an empty text.
std::string JsonText(CMyJsonObj* o) {
  std::string s;
  if (o) o->AppendUTF8Json(s);
  delete o;
  return s;
}

}  // namespace

TEST_F(Model, DatasetAndSets) {
  EXPECT_EQ(CNkRef<CNkDBDataSource>(dataset->GetDataSource()).get(), ds.get());
  EXPECT_EQ(CNkRef<CNkDataset>(ds->OpenDataset()).get(),
            dataset.get());  // one dataset per connection
  CNkRef<CNkCursor> all(dataset->GetAllSetOfTilesets());
  ASSERT_TRUE(all);
  CNkRef<CNkRow> first(all->NextRow());
  ASSERT_TRUE(first);
  // The cast pointer is not released on its own: first holds the row, and s is good only as long
  // as it does.
  auto* s = nk_cast<CNkSetOfTileset>(first.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetId(), 7u);
  EXPECT_EQ(U8(s->GetTypeName()), "小城");
  // The expected names carry the id of the set, S7_ for set 7. The raw SQL edits of other tests
  // name S7_TILESET directly, so they depend on the same naming.
  EXPECT_EQ(U8(s->TilesetTableName()), "S7_TILESET");
  EXPECT_EQ(U8(s->GeoBlockTableName()), "S7_BLOCK");
  EXPECT_EQ(U8(s->MaterialTableName()), "S7_MATERIAL");
  EXPECT_EQ(CNkRef<CNkRow>(all->NextRow()).get(), nullptr);
  EXPECT_EQ(CNkRef<CNkSetOfTileset>(dataset->OpenSetOfTilesetById(8)).get(), nullptr);
  // Status joins the error code and the message, here 2 for a record not found. The error is kept
  // by the object that was asked, so a failed set is read from the dataset and a failed row from
  // its table.
  EXPECT_EQ(Status(dataset.get()), "2 未发现记录 8（NK_SETOFTILESET）");
  // The set keeps its tables: the same object each time; the table knows its set.
  EXPECT_EQ(CNkRef<CNkTilesetTable>(set->TilesetTable()).get(), tiles.get());
  EXPECT_EQ(CNkRef<CNkSetOfTileset>(tiles->GetSetOfTileset()).get(), set.get());
  CNkRef<CNkCoordSys> cs(set->GetCoordSys());
  ASSERT_TRUE(cs);
  EXPECT_EQ(cs->GetSemimajorAxis(), 6378137.0);
  // Exact comparison is meant. The decimal has no exact binary form, but both sides agree as long
  // as the stored value comes back without further rounding.
  EXPECT_EQ(cs->GetInverseFlattening(), 298.257223563);
  EXPECT_EQ(cs->GetCentralMeridian(), 120.0);
  EXPECT_EQ(cs->GetFalseEasting(), 5000000.0);
  EXPECT_EQ(cs->GetScaleFactor(), 1.0);
  // System tables: one object each.
  EXPECT_EQ(CNkRef<CNkTable>(dataset->GetDataClassTable()).get(),
            CNkRef<CNkTable>(dataset->GetDataClassTable()).get());
  EXPECT_TRUE(CNkRef<CNkTable>(dataset->GetGeoColumRegistryTable()));
  EXPECT_TRUE(CNkRef<CNkCoordSysTable>(dataset->GetCoordSysTable()));
}

TEST_F(Model, SetWithoutItsSetOpensAgain) {
  // A tileset table whose set was released opens the set again when asked.
  CNkRef<CNkTilesetTable> t(set->TilesetTable());
  // Only the fixture's reference to the set goes here; t and tiles still hold the table.
  set.reset();
  CNkRef<CNkSetOfTileset> again(t->GetSetOfTileset());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->GetId(), 7u);
  // The reopened set takes up the table that is still alive instead of making a second object for
  // it.
  EXPECT_EQ(CNkRef<CNkTilesetTable>(again->TilesetTable()).get(), t.get());
}

TEST_F(Model, TileFields) {
  struct {
    uint32_t id;
    // -1 means no parent: the query at the end of this test finds tile 1 by PARENT is NULL.
    int32_t parent;
    // 0xFFFFFFFF means no class, as for tile 12. The id is unsigned, so a test against a negative
    // number would never match.
    uint32_t cls;
    bool add, instanced;
    uint32_t stamp;
  } cases[] = {
      {1, -1, 5, true, false, 0x5f1a2b3c},
      {2, 1, 5, false, false, 1700000002},
      {12, 1, 0xFFFFFFFF, false, false, 1700000012},
      {7, 2, 6, false, true, 1700000007},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    CNkRef<CNkTile> t(Tile(c.id));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GetTileId(), c.id);
    EXPECT_EQ(t->GetParentTileId(), c.parent);
    EXPECT_EQ(t->GetGeoClassId(), c.cls);
    EXPECT_EQ(t->GetIsAddMode(), c.add);
    EXPECT_EQ(t->GetIsInstancedTile(), c.instanced);
    EXPECT_FALSE(t->GetIsSimply());
    EXPECT_EQ(t->GetLastUpdateTime(), c.stamp);
    // h starts at -1 so that the 0.0 expected below shows that GetCenter wrote it.
    double lon = 0, lat = 0, h = -1;
    EXPECT_TRUE(t->GetCenter(&lon, &lat, &h));
    EXPECT_EQ(lon, 120.1);
    EXPECT_EQ(h, 0.0);
    EXPECT_EQ(CNkRef<CNkTilesetTable>(t->TilesetTable()).get(), tiles.get());
  }
  EXPECT_EQ(CNkRef<CNkTile>(tiles->GetRow(999)).get(), nullptr);
  EXPECT_EQ(Status(tiles.get()), "2 未发现记录 999（S7_TILESET）");
  // The root query of the tileset documents.
  CNkQueryFilter roots(u"PARENT is NULL order by GEOCLASS");
  CNkRef<CNkCursor> c(tiles->QueryRows(&roots, true));
  CNkRef<CNkRow> root(c->NextRow());
  ASSERT_TRUE(root && nk_cast<CNkTile>(root.get()));
  EXPECT_EQ(root->GetId(), 1u);
  // The second call gives null because the tree has a single root.
  EXPECT_EQ(CNkRef<CNkRow>(c->NextRow()).get(), nullptr);
}

TEST_F(Model, ClassIdOfMinusOneIsNone) {
  Open({"UPDATE S7_TILESET SET GEOCLASS = -1 WHERE OBJID = 14"});
  CNkRef<CNkTile> t(Tile(14));
  // A stored -1 turned into an unsigned 32-bit id is 0xFFFFFFFF, the same answer as for a tile
  // without a class, so callers need to check only one value.
  EXPECT_EQ(t->GetGeoClassId(), 0xFFFFFFFFu);
  EXPECT_EQ(CNkRef<CNkCursor>(t->GetRows(true)).get(), nullptr);
  EXPECT_EQ(Status(t.get()), "2 瓦片 14 没有地理类");
  // The callback would go on after each object, so false here cannot mean that it stopped the
  // read, which is the other way ReadObjects returns false.
  EXPECT_FALSE(t->ReadObjects(
      nullptr, u"MODEL", [](void*, const CNkTileObject&) { return true; }, nullptr));
  EXPECT_EQ(Status(t.get()), "2 瓦片 14 没有地理类");
}

TEST_F(Model, VolumesAsStored) {
  // The box holds numbers that suffer easily on the way through text: 0.30000000000000004 needs
  // all 17 digits to differ from 0.3, and 1e-7 needs its exponent. The last edit leaves tile 150
  // with a text that is no volume.
  Open(
      {"UPDATE S7_TILESET SET BV = '{\"box\":[0.1,0.2,0.30000000000000004,1,0,0,0,1,0,0,0,1e-7]}' "
       "WHERE OBJID = 2",
       "UPDATE S7_TILESET SET BV = '{\"sphere\":[-2.5e6,4.75e6,3.2e6,123.456]}' WHERE OBJID = 160",
       "UPDATE S7_TILESET SET BV = 'not a volume' WHERE OBJID = 150"});
  // Reads the same column without the volume classes, to have the stored text to compare with.
  CNkRef<CNkCursor> raw(ds->ReadOnlyQuery(
      u"SELECT OBJID, BV FROM S7_TILESET WHERE OBJID IN (1, 2, 160) ORDER BY OBJID"));
  // The keys are paired with rows by position alone: tile 1 has the region, 2 the box and 160 the
  // sphere. The ORDER BY of the query and this list must change together.
  for (const char* key : {"region", "box", "sphere"}) {
    SCOPED_TRACE(key);
    CNkRef<CNkRow> row(raw->NextRow());
    int32_t id = 0;
    CNkString stored;
    row->GetValue(0, &id);
    row->GetValue(1, stored);
    CNkRef<CNkTile> t(Tile(static_cast<uint32_t>(id)));
    CNkRef<CNkBoundingVolume> bv(t->GetBoundingVolume());
    ASSERT_TRUE(bv) << Status(t.get());
    const std::vector<double> want = Numbers(U8(stored.c_str()), key);
    const std::vector<double> got = Numbers(JsonText(bv->CreateJson()), key);
    // The sizes must agree first, because the comparison after it reads as many bytes from want as
    // got holds.
    ASSERT_EQ(got.size(), want.size());
    // Comparing bytes is stricter than ==, which would take 0.0 and -0.0 for equal.
    EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(double)), 0)
        << "bit for bit";
  }
  CNkRef<CNkTile> bad(Tile(150));
  EXPECT_EQ(CNkRef<CNkBoundingVolume>(bad->GetBoundingVolume()).get(), nullptr);
  // An unreadable volume is an error of the tile, code 16. A content volume that is simply not
  // there, further down, gives null with code 0.
  EXPECT_EQ(Status(bad.get()), "16 瓦片 150 没有包围体");
  // The region of a tile answers radians and degrees.
  CNkRef<CNkTile> root(Tile(1));
  CNkRef<CNkBoundingVolume> bv(root->GetBoundingVolume());
  auto* region = nk_cast<CNkBVRegion>(bv.get());
  ASSERT_NE(region, nullptr);
  // The argument chooses the unit, true for degrees and false for radians: 120.09 degrees is about
  // 2.09597 radians. A tolerance is used because converting between the two rounds.
  EXPECT_NEAR(region->West(true), 120.09, 1e-9);
  EXPECT_NEAR(region->West(false), 120.09 * 3.14159265358979323846 / 180, 1e-12);
  EXPECT_EQ(region->MaxHeigh(), 60.0);
  // Content volumes: none, or the stored one.
  EXPECT_EQ(CNkRef<CNkBoundingVolume>(root->GetContentBoundingVolume()).get(), nullptr);
  EXPECT_EQ(root->GetErrorCode(), 0);
  CNkRef<CNkTile> trees(Tile(7));
  EXPECT_TRUE(
      nk_cast<CNkBVRegion>(CNkRef<CNkBoundingVolume>(trees->GetContentBoundingVolume()).get()));
}

TEST_F(Model, ObjectsOfATileInIdOrder) {
  // The higher id is inserted first, so the order expected at the end cannot come from the order
  // of insertion.
  Open({"INSERT INTO C_BUILDING (OBJID, NAME, TILE) VALUES (9, 'B9', 160)",
        "INSERT INTO C_BUILDING (OBJID, NAME, TILE) VALUES (8, 'B8', 160)"});
  CNkRef<CNkTile> t(Tile(160));
  CNkRef<CNkCursor> rows(t->GetRows(true));
  ASSERT_TRUE(rows) << Status(t.get());
  std::string names;
  // The reference is declared in the condition, so each row is released at the end of its turn,
  // before the next one is fetched.
  while (CNkRef<CNkRow> r{rows->NextRow()}) {
    auto* g = nk_cast<CNkGeoRow>(r.get());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetTileId(), 160);
    names += U8(g->GetName()) + " ";
  }
  EXPECT_EQ(names, "B5 B8 B9 ");
}

// Rows kept past the cursor's next ones, and rows made after others went (their states are
// reused), each answer their own texts: ASCII, wider characters, long, NULL.
TEST_F(Model, TextsOfKeptAndReusedRows) {
  std::vector<std::string> sql;
  const std::string longName(300, 'L');
  const char* names[] = {"'B10'", "'大厦é'", "NULL", "'あ'", "''"};
  for (int i = 0; i < 24; ++i) {
    // The names repeat every six rows: i = 8 gives 8 % 6 = 2, the NULL, and i = 11 gives 5, the
    // long name. The inner choice only keeps the index inside the five entries of names.
    const std::string name = i % 6 == 5 ? "'" + longName + "'" : names[i % 6 < 5 ? i % 6 : 0];
    sql.push_back("INSERT INTO C_BUILDING (OBJID, NAME, OWNER, TILE) VALUES (" +
                  std::to_string(100 + i) + ", " + name + ", 'Site.O" + std::to_string(i) +
                  "', 160)");
  }
  Open(sql);
  CNkRef<CNkTile> t(Tile(160));
  // Each entry pairs a reference that keeps the row alive with the text pointer it gave at that
  // time, so the end of the test can compare addresses.
  std::vector<std::pair<CNkRef<CNkRow>, const NkWChar*>> kept;
  int seen = 0;
  // The second pass makes its rows after most of the first pass's rows were released and while the
  // kept ones still live, so a state reused too early would show up as a wrong text.
  for (int pass = 0; pass < 2; ++pass) {
    CNkRef<CNkCursor> rows(t->GetRows(true));
    ASSERT_TRUE(rows) << Status(t.get());
    while (CNkRef<CNkRow> r{rows->NextRow()}) {
      auto* g = nk_cast<CNkGeoRow>(r.get());
      ASSERT_NE(g, nullptr);
      // The added objects have ids from 100 on, so the fixture's object 5 gives -95 and is
      // skipped.
      const int i = g->GetObjId() - 100;
      if (i < 0) continue;  // the fixture's own objects
      // The last null only fills the place of the long name, which is handled before this list is
      // looked at; the null at index 2 is the real NULL.
      const char* want[] = {"B10", "大厦é", nullptr, "あ", "", nullptr};
      const NkWChar* name = g->GetName();
      if (i % 6 == 5)
        EXPECT_EQ(U8(name), longName);
      else if (want[i % 6] == nullptr)
        EXPECT_EQ(name, nullptr) << i;
      else
        EXPECT_EQ(U8(name), want[i % 6]) << i;
      NkWChar type[64], owner[64];
      EXPECT_TRUE(g->GetOwner(type, owner));
      EXPECT_EQ(U8(owner), "O" + std::to_string(i));
      // r gives up its reference at the end of the turn, so a kept row needs one of its own. Rows
      // 0, 4, 8, 12, 16 and 20 are kept, which takes in the short, the empty and the NULL name.
      if (pass == 0 && i % 4 == 0) kept.emplace_back(CNkRef<CNkRow>(NkAddRef(r.get())), name);
      ++seen;
    }
  }
  // 24 added objects in each of two passes.
  EXPECT_EQ(seen, 48);
  for (auto& [row, name] : kept) {
    const int i = nk_cast<CNkGeoRow>(row.get())->GetObjId() - 100;
    // Both sides are pointers, so this compares addresses and not characters; rows 8 and 20
    // compare null with null.
    EXPECT_EQ(nk_cast<CNkGeoRow>(row.get())->GetName(), name) << i;  // the same text, still there
    // Of the kept rows, this picks 0 and 12.
    if (name != nullptr && i % 6 == 0) {
      EXPECT_EQ(U8(name), "B10");
    }
  }
}

// A tile's objects as ReadObjects hands them: texts as the rows read them, and the bytes of the
// model column chosen, the preferred one only where it holds a blob.
struct ObjectSeen {
  int32_t id;
  std::string name, type, owner, model;  // name "-" for NULL; model in hex, "" for none
};

// Collects what the callback is handed. The callback captures nothing and gets the vector through
// the context pointer; it copies the texts and turns the model into a string, so the result refers
// to nothing of the tile's once the read is over.
std::vector<ObjectSeen> ReadTileObjects(CNkTile* t, const NkWChar* preferred, const NkWChar* column,
                                        bool* ok = nullptr) {
  std::vector<ObjectSeen> seen;
  const bool read = t->ReadObjects(
      preferred, column,
      [](void* context, const CNkTileObject& o) {
        std::string hex;
        // Writes two hex digits per byte, so 0x0a becomes "0a". The length test in the condition
        // skips the loop for models over 16 bytes, which are summed up below instead.
        for (uint32_t i = 0; i < o.modelLength && o.modelLength <= 16; ++i)
          hex += "0123456789abcdef"[o.model[i] >> 4], hex += "0123456789abcdef"[o.model[i] & 15];
        if (o.modelLength > 16) {  // the model over many pages: '0'..'9' over and over
          bool digits = o.model != nullptr;
          for (uint32_t i = 0; digits && i < o.modelLength; ++i)
            digits = o.model[i] == '0' + i % 10;
          hex = (digits ? "digits of " : "other bytes of ") + std::to_string(o.modelLength);
        }
        if (o.modelLength > 0 && o.model == nullptr) hex = "length without bytes";
        static_cast<std::vector<ObjectSeen>*>(context)->push_back(
            {o.objId, o.name ? U8(o.name) : "-", U8(o.ownerType), U8(o.ownerName), hex});
        // True asks for the next object; false would end the read and make ReadObjects return
        // false.
        return true;
      },
      &seen);
  if (ok != nullptr) *ok = read;
  return seen;
}

TEST_F(Model, TileObjectsWithTheirModels) {
  struct Case {
    int32_t id;
    const char* values;  // NAME, OWNER, MODEL, COMPMODEL
    // What is expected when COMPMODEL is preferred, and when MODEL alone is read.
    ObjectSeen compiled, plain;
  };
  // Object 100 has both blobs, so the preferred read gives 0a0b0c and the plain one 0102. Object
  // 101 has no compiled blob and falls back to 01 both times, while 105 has only the compiled one,
  // so its plain read finds no model. The owner is split at its first dot: 'A.b.c' gives A and
  // b.c, but '.lead' gives two empty texts.
  const Case kCases[] = {
      {100,
       "'B100', 'ROAD.R1', x'0102', x'0a0b0c'",
       {100, "B100", "ROAD", "R1", "0a0b0c"},
       {100, "B100", "ROAD", "R1", "0102"}},
      {101,
       "'大厦é', 'Site.あ', x'01', NULL",
       {101, "大厦é", "Site", "あ", "01"},
       {101, "大厦é", "Site", "あ", "01"}},
      // numbers read as their text; a text is no blob
      {102, "42, '.lead', x'02', 'text'", {102, "42", "", "", "02"}, {102, "42", "", "", "02"}},
      // an empty compiled blob is still the one chosen
      {103, "2.5, 'T.', x'03', x''", {103, "2.5", "T", "", ""}, {103, "2.5", "T", "", "03"}},
      {104, "NULL, NULL, 'abc', NULL", {104, "-", "", "", ""}, {104, "-", "", "", ""}},
      {105,
       "x'00ff', 'A.b.c', NULL, x'04'",
       {105, "-", "A", "b.c", "04"},
       {105, "-", "A", "b.c", ""}},
  };
  // The rows are built from the same table that holds the expected answers, so a new case needs
  // only one entry there.
  std::vector<std::string> sql;
  for (const auto& c : kCases)
    sql.push_back("INSERT INTO C_BUILDING (OBJID, NAME, OWNER, MODEL, COMPMODEL, TILE) VALUES (" +
                  std::to_string(c.id) + ", " + c.values + ", 160)");
  // A model over many pages.
  sql.push_back(
      "INSERT INTO C_BUILDING (OBJID, MODEL, TILE) VALUES "
      "(106, CAST(replace(printf('%.*c', 20000, 'x'), 'x', '0123456789') AS BLOB), 160)");
  Open(sql);
  CNkRef<CNkTile> t(Tile(160));
  const struct {
    const NkWChar* preferred;
    const NkWChar* column;
    bool compiled;
  } kReads[] = {{u"COMPMODEL", u"MODEL", true},
                {u"compmodel", u"model", true},  // names in any case
                {nullptr, u"MODEL", false},
                {u"NOSUCH", u"MODEL", false}};  // a preferred column the class lacks
  for (const auto& r : kReads) {
    SCOPED_TRACE(r.preferred ? U8(r.preferred) : "NULL");
    bool ok = false;
    const std::vector<ObjectSeen> seen = ReadTileObjects(t.get(), r.preferred, r.column, &ok);
    EXPECT_TRUE(ok) << Status(t.get());
    // The fixture's own object first, then the ones added, in id order.
    ASSERT_EQ(seen.size(), std::size(kCases) + 2);
    EXPECT_EQ(seen[0].id, 5);
    for (size_t i = 0; i < std::size(kCases); ++i) {
      const ObjectSeen& want = r.compiled ? kCases[i].compiled : kCases[i].plain;
      // Object 5 of the fixture comes first and object 106 last, so case i stands at i + 1, and
      // the six cases make eight objects in all.
      const ObjectSeen& got = seen[i + 1];
      SCOPED_TRACE(want.id);
      EXPECT_EQ(got.id, want.id);
      EXPECT_EQ(got.name, want.name);
      EXPECT_EQ(got.type, want.type);
      EXPECT_EQ(got.owner, want.owner);
      EXPECT_EQ(got.model, want.model);
    }
    EXPECT_EQ(seen.back().id, 106);
    // The ten digits repeated 20000 times make 200000 bytes; the helper checked each of them
    // against its position.
    EXPECT_EQ(seen.back().model, "digits of 200000");
  }
  // A column the class lacks is no model.
  for (const ObjectSeen& o : ReadTileObjects(t.get(), nullptr, u"NOSUCH")) EXPECT_EQ(o.model, "");
  // Stopping is no error of the tile, and the next read starts over.
  int visits = 0;
  EXPECT_FALSE(t->ReadObjects(
      nullptr, u"MODEL",
      [](void* context, const CNkTileObject&) { return ++*static_cast<int*>(context) < 2; },
      &visits));
  EXPECT_EQ(visits, 2);
  EXPECT_EQ(ReadTileObjects(t.get(), nullptr, u"MODEL").size(), std::size(kCases) + 2);
}

TEST_F(Model, ClassesAndObjects) {
  CNkRef<CNkSetOfTileset> ownSet;
  // The class is found whatever the case of its name. With true as the last argument, the set that
  // the class belongs to is handed out through ownSet as well.
  CNkRef<CNkGeoClass> cls(dataset->OpenGeoClassByType(u"building", ownSet.out(), true));
  ASSERT_TRUE(cls) << Status(dataset.get());
  EXPECT_EQ(cls->ClassId(), 5);
  EXPECT_EQ(U8(cls->ClassType()), "BUILDING");
  EXPECT_EQ(U8(cls->ClassTypeName()), "建筑");
  // -1 means that the class refers to no other class, for owner, object and model references
  // alike.
  EXPECT_EQ(cls->OwnerClassId(), -1);
  EXPECT_EQ(cls->ObjRefClassId(), -1);
  EXPECT_EQ(cls->ModelRefClassId(), -1);
  EXPECT_TRUE(cls->GetClassIdsOfModelRefThis().empty());
  ASSERT_TRUE(ownSet);
  EXPECT_EQ(ownSet->GetId(), 7u);
  EXPECT_EQ(CNkRef<CNkTilesetTable>(cls->TilesetTable())->TableName(),
            std::u16string(u"S7_TILESET"));
  CNkRef<CNkSetOfTileset> noSet;
  CNkRef<CNkGeoClass> byId(dataset->OpenGeoClassById(6, noSet.out(), false));
  ASSERT_TRUE(byId);
  EXPECT_FALSE(noSet);  // withSet false opens no set
  EXPECT_EQ(CNkRef<CNkGeoClass>(dataset->OpenGeoClassById(99, true)).get(), nullptr);
  EXPECT_EQ(Status(dataset.get()), "2 未发现地理类 99");
  EXPECT_EQ(CNkRef<CNkGeoClass>(dataset->OpenGeoClassByType(nullptr, true)).get(), nullptr);
  // A null type is an error of the argument, code 6, and so differs from the 2 of a class that
  // does not exist.
  EXPECT_EQ(dataset->GetErrorCode(), 6);
  EXPECT_TRUE(CNkRef<CNkGeoClass>(tiles->OpenGeoClassById(6, false)));

  CNkRef<CNkGeoRow> b1(cls->GetGeoRow(1));
  ASSERT_TRUE(b1);
  EXPECT_EQ(b1->GetObjId(), 1);
  // Held by a plain pointer and given back by the Release below. Only EXPECT checks stand between
  // the two, so a failed check cannot return early and leak it.
  CNkBVRegion* extent = new CNkBVRegion();
  EXPECT_TRUE(b1->GetExtent(extent));
  EXPECT_EQ(extent->West(true), 120.0999);  // the stored degrees, bit for bit
  EXPECT_EQ(extent->North(true), 30.2501);
  EXPECT_EQ(extent->MaxHeigh(), 10.0);
  CNkRef<CNkGeoRow> b2(cls->GetGeoRow(2));
  // Object 2 has no extent, which is answered by false.
  EXPECT_FALSE(b2->GetExtent(extent));
  extent->Release();
  CNkRef<CNkGeoModel> m(b1->GetModel(false)), c(b1->GetCompiledModel());
  EXPECT_TRUE(m && c) << Status(b1.get());
  EXPECT_EQ(CNkRef<CNkGeoModel>(b1->GetModel(true)).get(), nullptr);
  EXPECT_EQ(Status(b1.get()), "16 模型为空");  // no fallback from the simplified column
  // Object 2 does have a simplified model, so the null for object 1 comes from its own empty
  // column.
  EXPECT_TRUE(CNkRef<CNkGeoModel>(b2->GetModel(true)));
  EXPECT_EQ(CNkRef<CNkGeoRow>(cls->GetGeoRow(77)).get(), nullptr);
}

TEST_F(Model, OwnersReferencesAndBadModels) {
  // Gives owners with both parts, without the first, without the second, and with a second dot.
  // Object 6 is left alone and stands for a row with no owner.
  Open({"UPDATE C_BUILDING SET OWNER = 'ROAD.R0001' WHERE OBJID = 1",
        "UPDATE C_BUILDING SET OWNER = '.lead' WHERE OBJID = 2",
        "UPDATE C_BUILDING SET OWNER = 'T.' WHERE OBJID = 3",
        "UPDATE C_BUILDING SET OWNER = 'A.b.c', REFMODELNAME = 'B1', REFMODELCLASS = 'BUILDING' "
        "WHERE OBJID = 4",
        "UPDATE C_BUILDING SET MODEL = x'676c5446020000' WHERE OBJID = 5"});
  CNkRef<CNkGeoClass> cls(dataset->OpenGeoClassById(5, false));
  struct {
    int32_t id;
    // GetOwner succeeds only if both parts are there. 'T.' still hands out its type T, but returns
    // false because the name is empty.
    bool ok;
    const char* type;
    const char* name;
  } owners[] = {{1, true, "ROAD", "R0001"},
                {2, false, "", ""},
                {3, false, "T", ""},
                {4, true, "A", "b.c"},
                {6, false, "", ""}};
  for (const auto& o : owners) {
    SCOPED_TRACE(o.id);
    CNkRef<CNkGeoRow> r(cls->GetGeoRow(o.id));
    // The buffers are not initialised, so the empty texts expected below show that GetOwner fills
    // both even when it returns false.
    NkWChar type[64], name[64];
    EXPECT_EQ(r->GetOwner(type, name), o.ok);
    EXPECT_EQ(U8(type), o.type);
    EXPECT_EQ(U8(name), o.name);
  }
  CNkRef<CNkGeoRow> r4(cls->GetGeoRow(4)), r1(cls->GetGeoRow(1));
  NkWChar refClass[256], refName[256];
  EXPECT_TRUE(r4->GetRefModel(refClass, refName));
  EXPECT_EQ(U8(refClass), "BUILDING");
  EXPECT_EQ(U8(refName), "B1");
  EXPECT_FALSE(r1->GetRefModel(refClass, refName));
  CNkRef<CNkGeoRow> r5(cls->GetGeoRow(5));
  EXPECT_EQ(CNkRef<CNkGeoModel>(r5->GetModel(false)).get(), nullptr);
  // The seven bytes stored for object 5 make no model. That is code 5, while a model column with
  // nothing in it is reported as 16.
  EXPECT_EQ(r5->GetErrorCode(), 5);
}

TEST_F(Model, BlocksMaterialsTechniquesTextures) {
  CNkRef<CNkGeoBlockTable> blocks(set->GeoBlockTable());
  ASSERT_TRUE(blocks);
  CNkRef<CNkGeoBlockRow> box(blocks->GetGeoRowByName(u"BOX1"));  // case ignored
  ASSERT_TRUE(box) << Status(blocks.get());
  EXPECT_EQ(U8(box->GetName()), "box1");
  EXPECT_EQ(box->GetId(), 1u);
  CNkRef<CNkGeoModel> bm(box->GetModel());
  ASSERT_TRUE(bm) << Status(box.get());
  double c[3];
  EXPECT_FALSE(bm->ECICenter(c));
  EXPECT_EQ(CNkRef<CNkGeoBlockRow>(blocks->GetGeoRowByName(u"tree")).get(), nullptr);
  EXPECT_EQ(Status(blocks.get()), "2 未发现块 tree");
  EXPECT_EQ(CNkRef<CNkSetOfTileset>(blocks->GetSetOfTileset()).get(), set.get());

  CNkRef<CNkMaterialTable> mats(set->MaterialTable());
  ASSERT_TRUE(mats);
  // The second argument says whether case is ignored: ROOF finds roof with true and nothing with
  // false.
  EXPECT_TRUE(CNkRef<CNkMaterial>(mats->GetMaterial(u"ROOF", true)));
  EXPECT_EQ(CNkRef<CNkMaterial>(mats->GetMaterial(u"ROOF", false)).get(), nullptr);
  EXPECT_EQ(Status(mats.get()), "2 未发现材质 ROOF");
  CNkRef<CNkMaterial> roof(mats->GetMaterial(u"roof", false));
  ASSERT_TRUE(roof);
  EXPECT_EQ(U8(roof->GetTechName()), "nk_textured");
  CNkRef<CNkStringCollection> names(roof->GetTextureNames());
  ASSERT_EQ(names->Count(), 1);
  EXPECT_EQ(U8(names->Item(0).c_str()), "brick");
  // A material without textures gives an empty collection, not null. The material is a temporary
  // here and lives until the whole expression has been evaluated.
  EXPECT_EQ(CNkRef<CNkStringCollection>(
                CNkRef<CNkMaterial>(mats->GetMaterial(u"wall", true))->GetTextureNames())
                ->Count(),
            0);
  // The definitions belong to the caller, who has to delete them; the unique_ptr does that here.
  std::unique_ptr<CMyJsonObj> def(roof->GetMaterialDef()),
      def2(roof->GetMaterialDef_KHR_techniques_webgl());
  EXPECT_TRUE(def && def2);
  CNkRef<CNkTechnique> tech(roof->GetTech());
  ASSERT_TRUE(tech) << Status(roof.get());
  EXPECT_EQ(U8(tech->GetName()), "nk_textured");
  std::unique_ptr<CMyJsonObj> td(tech->GetTechDef()), td2(tech->GetTechDef_GLTF2()),
      pd(tech->GetProgramDef());
  EXPECT_TRUE(td && td2 && pd);
  // The text is not freed here, so it is read only while tech is held. A kind of shader that the
  // technique lacks gives null, as the HLSL one does below.
  const char* vs = tech->GetShaderUTF8(CNkTechnique::GLSL_VS);
  ASSERT_NE(vs, nullptr);
  EXPECT_NE(std::strstr(vs, "a_batchid"), nullptr);
  EXPECT_EQ(tech->GetShaderUTF8(CNkTechnique::HLSL_VS), nullptr);
  CNkRef<CNkTechniqueTable> techniques(dataset->GetTechniqueTable());
  EXPECT_EQ(CNkRef<CNkTechnique>(techniques->GetTechnique(u"none", true)).get(), nullptr);
  EXPECT_EQ(Status(techniques.get()), "2 未发现技术 none");

  CNkRef<CNkTextureTable> textures(dataset->GetTextureTable());
  CNkRef<CNkTexture> brick(textures->GetTexture(u"Brick", true));
  ASSERT_TRUE(brick);
  EXPECT_EQ(U8(brick->GetName()), "brick");
  // Eight units leave room for seven characters and the terminating null.
  NkWChar image[8];
  EXPECT_TRUE(brick->GetImageName(image, 8));
  EXPECT_EQ(U8(image), "brick.p");  // cut to the buffer
  EXPECT_EQ(brick->GetFormat(), 6408);
  EXPECT_EQ(brick->GetWrapS(), 10497);
  CNkRef<CNkBlob> img(brick->GetImage());
  ASSERT_TRUE(img);
  EXPECT_EQ(img->GetLength(), 4u);
  EXPECT_EQ(CNkRef<CNkBlob>(brick->GetKtxImage()).get(), nullptr);
  EXPECT_EQ(CNkRef<CNkTexture>(textures->GetTexture(u"none", true)).get(), nullptr);
  EXPECT_EQ(Status(textures.get()), "2 未发现纹理 none");
}

TEST_F(Model, KtxImageWrittenBack) {
  CNkRef<CNkTextureTable> textures(dataset->GetTextureTable());
  CNkRef<CNkTexture> brick(textures->GetTexture(u"brick", true));
  CNkRef<CNkBlob> ktx(textures->CreateBlob());
  ktx->AddData("\xABKTX 20\xBB", 8);
  // This only sets the image on the row object; UpdateRow on the table is what writes it.
  brick->SetKtxImage(ktx.get());
  ASSERT_TRUE(textures->UpdateRow(brick.get())) << Status(textures.get());
  // The texture is asked for again by name, because brick already holds the blob it was given.
  CNkRef<CNkTexture> again(textures->GetTexture(u"brick", true));
  CNkRef<CNkBlob> back(again->GetKtxImage());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetLength(), 8u);
}

TEST_F(Model, OperationLog) {
  CNkRef<CNkDataOPLogTable> log(dataset->GetDataOPLogTable());
  ASSERT_TRUE(log);
  CNkRef<CNkRow> entry(log->CreateRowBuffer());
  entry->SetValue(u"DATE", 1700000100);
  entry->SetValue(u"DESC", u"second import");
  ASSERT_TRUE(log->SaveDataOPLog(entry.get())) << Status(log.get());
  entry->SetValue(u"DESC", u"second import, described");
  // Saving the same buffer again changes the entry that the first save made: the list below shows
  // the second text and no trace of the first.
  ASSERT_TRUE(log->SaveDataOPLog(entry.get())) << Status(log.get());
  CNkRef<CNkCursor> all(log->GetAllLogs(true));
  ASSERT_TRUE(all);
  std::string descs;
  while (CNkRef<CNkRow> r{all->NextRow()}) {
    CNkString d;
    r->GetValue(u"DESC", d);
    descs += U8(d.c_str()) + ";";
  }
  EXPECT_EQ(descs, "small tileset;second import, described;");
  ASSERT_TRUE(ds->ExecuteSQL(u"DELETE FROM NK_DATAOPLOG"));
  EXPECT_EQ(CNkRef<CNkCursor>(log->GetAllLogs(true)).get(), nullptr);  // no rows: no cursor
}

TEST_F(Model, AccessorsReadColumnsTheQueryLeftOut) {
  CNkRef<CNkGeoClass> cls(dataset->OpenGeoClassById(5, false));
  CNkQueryFilter f(u"OBJID = 3");
  // The list limits the row's fields to one, but not what the typed accessors can answer.
  f.SetQueryFields(u"NAME");
  CNkRef<CNkCursor> c(cls->QueryRows(&f, true));
  CNkRef<CNkRow> r(c->NextRow());
  auto* g = nk_cast<CNkGeoRow>(r.get());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetFieldCount(), 1);  // the hidden rowid is no field
  EXPECT_EQ(U8(g->GetFieldName(0)), "NAME");
  EXPECT_EQ(g->GetId(), 3u);
  EXPECT_EQ(g->GetTileId(), 150);                        // read by rowid
  EXPECT_TRUE(CNkRef<CNkGeoModel>(g->GetModel(false)));  // so are the models
}

// DISTINCT selects no rowid; rows that select OBJID still answer their object, its lazy blobs
// and its models, and rows without OBJID answer none.
TEST_F(Model, DistinctRowsKeepTheirObjects) {
  CNkRef<CNkGeoClass> cls(dataset->OpenGeoClassById(5, false));
  ASSERT_TRUE(cls);
  struct {
    const char16_t* fields;
    // Says whether the selected columns include OBJID in some spelling; the empty list selects all
    // columns. Without it a row has no way back to its object, so no model can be found.
    bool hasId;
  } cases[] = {{u"", true}, {u"OBJID, NAME", true}, {u"NAME, objid", true}, {u"NAME", false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(U8(k.fields));
    CNkQueryFilter f(u"OBJID IN (1, 3)");
    f.SetQueryFields(k.fields);
    f.SetPrefixClause(u"DISTINCT");
    CNkRef<CNkCursor> c(cls->QueryRows(&f, true));
    ASSERT_TRUE(c) << Status(cls.get());
    std::vector<int32_t> ids;
    while (CNkRef<CNkRow> r{c->NextRow()}) {
      auto* g = nk_cast<CNkGeoRow>(r.get());
      ASSERT_NE(g, nullptr);
      ids.push_back(g->GetObjId());
      CNkRef<CNkGeoModel> m(g->GetModel(false));
      EXPECT_EQ(bool(m), k.hasId) << Status(g);
      if (*k.fields == 0) {  // the lazy blob of a selected blob column
        // GetValue hands out a reference through the plain pointer, so it has to be released by
        // hand.
        CNkBlob* blob = nullptr;
        ASSERT_TRUE(g->GetValue(u"MODEL", &blob));
        EXPECT_GT(blob->GetLength(), 0u);
        blob->Release();
      }
      if (k.hasId) {
        // The object read by id answers the same model bytes.
        CNkRef<CNkGeoRow> byId(cls->GetGeoRow(static_cast<uint32_t>(g->GetObjId())));
        ASSERT_TRUE(byId);
        EXPECT_EQ(U8(byId->GetName()), U8(g->GetName()));
        EXPECT_EQ(g->GetTileId(), byId->GetTileId());
      }
    }
    // Nothing in the query asks for an order, so the ids are sorted before they are compared.
    std::sort(ids.begin(), ids.end());
    // Without OBJID both rows answer 0 as their id. There are still two of them, as the names of
    // objects 1 and 3 differ and DISTINCT keeps both.
    const std::vector<int32_t> want =
        k.hasId ? std::vector<int32_t>{1, 3} : std::vector<int32_t>{0, 0};
    EXPECT_EQ(ids, want);
    // The loop ends at a null row; code 0 shows that the rows ran out and that no error cut them
    // short.
    EXPECT_EQ(c->GetErrorCode(), 0);
  }
}

TEST(ModelReferences, OwnersObjectAndModelReferences) {
  // This test has no fixture, so it opens its own chain, and its local references are released in
  // reverse order when it ends.
  auto dir = Folder("attrs");
  nktest::AttributeClasses(dir / "a.nkd");
  nktest::RegistryBuilder().DataSource("a", dir / "a.nkd").Apply();
  CNkRef<CNkThreadDBDataSource> c(Connect("a"));
  CNkRef<CNkDBDataSource> ds(c->DS());
  CNkRef<CNkDataset> d(ds->OpenDataset());
  CNkRef<CNkGeoClass> poi(d->OpenGeoClassByType(u"POI", true)),
      models(d->OpenGeoClassById(4, true));
  CNkRef<CNkGeoClass> building(d->OpenGeoClassById(1, true));
  ASSERT_TRUE(poi && models && building) << Status(d.get());
  EXPECT_EQ(poi->ObjRefClassId(), 1);
  EXPECT_EQ(poi->ModelRefClassId(), 1);
  // A class outside any set has no tileset table. That is a normal answer, so the error code stays
  // 0.
  EXPECT_EQ(CNkRef<CNkTilesetTable>(poi->TilesetTable()).get(), nullptr);  // no set
  EXPECT_EQ(poi->GetErrorCode(), 0);
  EXPECT_EQ(models->OwnerClassId(), 3);
  // The same relation seen from the other side: poi names the class its models come from, and
  // building lists the classes that take models from it.
  EXPECT_EQ(building->GetClassIdsOfModelRefThis(), std::vector<int32_t>{5});
  CNkRef<CNkGeoRow> m(models->GetGeoRow(2));
  NkWChar type[64], name[64];
  EXPECT_TRUE(m->GetOwner(type, name));
  EXPECT_EQ(U8(type), "ROAD");
  EXPECT_EQ(U8(name), "R0001");
  CNkRef<CNkGeoRow> p(poi->GetGeoRow(1));
  NkWChar refClass[256], refName[256];
  EXPECT_TRUE(p->GetRefModel(refClass, refName));
  EXPECT_EQ(U8(refName), "B000001");
  // The row names B000001 as its model, but GetModel does not follow the reference and reports its
  // own empty column. A caller has to resolve the reference itself.
  EXPECT_EQ(CNkRef<CNkGeoModel>(p->GetModel(false)).get(), nullptr);
  EXPECT_EQ(Status(p.get()), "16 模型为空");
  // Attribute fields: date-time reads as int32 seconds, text as text, a blob only as a blob.
  CNkRef<CNkGeoRow> b1(building->GetGeoRow(1));
  int32_t built = 0, floors = 0;
  EXPECT_TRUE(b1->GetValue(u"BUILT", &built));
  EXPECT_EQ(built, 946684800);
  EXPECT_TRUE(b1->GetValue(u"floors", &floors));
  EXPECT_EQ(floors, 10);
  CNkString usage;
  EXPECT_TRUE(b1->GetValue(u"USAGE", usage));
  EXPECT_EQ(U8(usage.c_str()), "住宅");
  // Asking for a blob as text fails instead of converting it; the same field answers when asked
  // for as a blob.
  EXPECT_FALSE(b1->GetValue(u"PHOTO", usage));
  CNkBlob* photo = nullptr;
  EXPECT_TRUE(b1->GetValue(u"PHOTO", &photo));
  EXPECT_EQ(photo->GetLength(), 3u);
  photo->Release();
  // The field registry lists the registered attributes in row order.
  CNkRef<CNkTable> reg(d->GetGeoColumRegistryTable());
  CNkQueryFilter f(u"GEOCLASS = 1");
  // GROUP is a reserved word in SQL and has to be quoted to be used as a column name.
  f.SetQueryFields(u"FIELDNAME,ALIASNAME,\"GROUP\"");  // quoted or not, the same name
  CNkRef<CNkCursor> rows(reg->QueryRows(&f));
  ASSERT_TRUE(rows) << Status(reg.get());
  std::string fields;
  while (CNkRef<CNkRow> r{rows->NextRow()}) {
    CNkString n;
    // Index 0 is FIELDNAME, the first name in the query's field list, so reordering that list
    // would change what is collected here.
    r->GetValue(0, n);
    fields += U8(n.c_str()) + ",";
  }
  EXPECT_EQ(fields, "HEIGHT,FLOORS,USAGE,ADDRESS,BUILT,PHOTO,");
}
