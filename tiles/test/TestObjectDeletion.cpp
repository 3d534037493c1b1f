// Deleting geo objects and the repair of the tile tree, checked with plain SQLite afterwards:
// stamps that always move, empty tiles and parents that go only when nothing refers to them,
// the tile above a deleted parent stamped, a failed delete rolled back. Then the layer list of a
// model package and the folders it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ModelDbTestSupport.h"
#include "deletion/TileRepair.h"
#include "nkcore/nkcore.h"
#include "nkfcu/NkRef.h"
#include "nkos/NkOs.h"
#include "nktiles/ObjectDeletion.h"

namespace nktiles {
namespace {
using mdbtest::Folder;
using mdbtest::SqlCount;
using mdbtest::SqlValue;
using nktest::Answer;
using nktest::TakeAnswer;

// The small tileset, set 7: tiles 1 (root) > 2, 160, 12 (no class); 2 > 150, 7 (TREE);
// 12 > 14. BUILDING objects: B1 in 1, B2 in 2, B3 and B4 in 150, B5 in 160, B6 in 14; TREE: T1
// in 7.
class ObjectDeletion : public ::testing::Test {
 protected:
  void SetUp() override { Make({}); }
  // Each fixture is a new file under a new name: a pooled connection stays on the file it opened.
  void Make(const std::vector<std::string>& sql) {
    m_name = "small" + std::to_string(++m_made);
    m_file = Folder(m_name) / "small.nkd";
    nktest::SmallTileset(m_file);
    if (!sql.empty()) {
      // Fault fixtures: the small tileset with a raw edit on top.
      sqlite3* c = nullptr;
      ASSERT_EQ(sqlite3_open(m_file.c_str(), &c), SQLITE_OK);
      for (const auto& s : sql)
        ASSERT_EQ(sqlite3_exec(c, s.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << s;
      sqlite3_close(c);
    }
    nktest::RegistryBuilder().DataSource(m_name, m_file).Apply();
  }
  Answer Delete(const ObjectIdMultimap& objects) {
    return TakeAnswer(DeleteObjsInDB(m_name.c_str(), &objects));
  }
  bool TileExists(int id) {
    return SqlCount(m_file,
                    "SELECT count(*) FROM S7_TILESET WHERE OBJID = " + std::to_string(id)) == 1;
  }
  int64_t Stamp(int id) {
    return std::stoll(SqlValue(m_file, "SELECT LastUpdateTime FROM S7_TILESET WHERE OBJID = " +
                                           std::to_string(id))
                          .value_or("-1"));
  }
  bool ObjectExists(const char* table, int id) {
    return SqlCount(m_file, std::string("SELECT count(*) FROM ") + table +
                                " WHERE OBJID = " + std::to_string(id)) == 1;
  }
  // Every object names an existing tile and every tile an existing parent.
  void ExpectTreeSound() {
    EXPECT_EQ(SqlCount(m_file,
                       "SELECT count(*) FROM C_BUILDING WHERE TILE IS NOT NULL AND TILE "
                       "NOT IN (SELECT OBJID FROM S7_TILESET)"),
              0);
    EXPECT_EQ(SqlCount(m_file,
                       "SELECT count(*) FROM C_TREE WHERE TILE NOT IN (SELECT OBJID "
                       "FROM S7_TILESET)"),
              0);
    EXPECT_EQ(SqlCount(m_file,
                       "SELECT count(*) FROM S7_TILESET WHERE PARENT IS NOT NULL AND "
                       "PARENT NOT IN (SELECT OBJID FROM S7_TILESET)"),
              0);
  }
  std::filesystem::path m_file;
  std::string m_name;
  int m_made = 0;
};

struct TreeCase {
  const char* what;
  ObjectIdMultimap objects;
  int removed;
  std::vector<int> gone;     // tiles deleted
  std::vector<int> stamped;  // tiles with a new stamp
  std::vector<int> kept;     // tiles with their old stamp
};

TEST_F(ObjectDeletion, TileTreeRepair) {
  const TreeCase cases[] = {
      {"some objects of a tile: the tile is stamped", {{5, 3}}, 1, {}, {150}, {2, 1}},
      {"the last objects of a tile with a sibling: tile gone, parent stamped",
       {{5, 3}, {5, 4}},
       2,
       {150},
       {2},
       {1, 7}},
      {"the only object of a tile: gone, parent stamped", {{5, 5}}, 1, {160}, {1}, {2}},
      {"an only child of a parent without objects: both gone, the tile above stamped",
       {{5, 6}},
       1,
       {14, 12},
       {1},
       {2}},
      {"an emptied tile with children stays, stamped", {{5, 2}}, 1, {}, {2}, {1, 150}},
      {"a parent that still holds objects of its class stays",
       {{5, 3}, {5, 4}, {6, 1}},
       3,
       {150, 7},
       {2},
       {1}},
      {"an unknown class is passed over", {{99, 1}}, 0, {}, {}, {1, 2, 150}},
      {"an id without a row counts but touches no tile", {{5, 777}}, 1, {}, {}, {1, 2, 150}},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Make({});
    const int64_t before = static_cast<int64_t>(nkos::Now());
    Answer a = Delete(c.objects);
    EXPECT_EQ(a.text,
              R"({"RemovedCount":)" + std::to_string(c.removed) + R"(,"Error":{"ErrorCode":0}})");
    for (int t : c.gone) EXPECT_FALSE(TileExists(t)) << "tile " << t;
    for (int t : c.stamped) EXPECT_GE(Stamp(t), before) << "tile " << t;
    for (int t : c.kept) {
      EXPECT_TRUE(TileExists(t)) << "tile " << t;
      EXPECT_LT(Stamp(t), before) << "tile " << t;
    }
    for (const auto& [cls, obj] : c.objects) {
      if (cls == 5 || cls == 6) {
        EXPECT_FALSE(ObjectExists(cls == 5 ? "C_BUILDING" : "C_TREE", obj));
      }
    }
    ExpectTreeSound();
  }
}

// Two deletions from one tile within one second must still change its stamp, or the cached
// bodies of the tile would be served with the deleted object.
TEST_F(ObjectDeletion, StampsAlwaysMove) {
  Delete({{5, 1}});
  const int64_t first = Stamp(1);
  Delete({{5, 5}});  // tile 160 goes, its parent 1 is stamped again at once
  const int64_t second = Stamp(1);
  EXPECT_GT(second, first);
  // A stamp ahead of the clock is never moved back.
  Make({"UPDATE S7_TILESET SET LastUpdateTime = 4000000000 WHERE OBJID = 150"});
  Delete({{5, 3}});
  EXPECT_EQ(Stamp(150), 4000000001);
}

TEST_F(ObjectDeletion, FailedDeleteChangesNothing) {
  Make(
      {"CREATE TRIGGER keep_trees BEFORE DELETE ON C_TREE BEGIN SELECT RAISE(ABORT, 'kept'); END"});
  const int64_t stamp150 = Stamp(150);
  // BUILDING comes first (key order), is deleted and its tile stamped, then TREE fails.
  Answer a = Delete({{6, 1}, {5, 3}});
  EXPECT_EQ(nktest::ErrorCodeOf(a), 13);
  EXPECT_EQ(nktest::DisplayTextOf(a).rfind("删除模型失败!", 0), 0u) << a.text;
  EXPECT_NE(nktest::DisplayTextOf(a).find("kept"), std::string::npos) << a.text;
  EXPECT_TRUE(ObjectExists("C_BUILDING", 3));
  EXPECT_EQ(Stamp(150), stamp150);
  // Nothing of it is left pending on the connection: the next call on this thread commits only
  // its own work.
  Answer next = Delete({{5, 5}});
  EXPECT_EQ(nktest::ErrorCodeOf(next), 0);
  EXPECT_TRUE(ObjectExists("C_BUILDING", 3));
  EXPECT_FALSE(ObjectExists("C_BUILDING", 5));
}

// When the objects left in a tile cannot be counted, the tile must stay (objects may still point
// to it); it is stamped as a tile that keeps objects.
TEST_F(ObjectDeletion, FailedCountKeepsTheTile) {
  auto c = CConnectionPool::CreateInstance(true)->GetConnection(m_name.c_str(), nullptr);
  ASSERT_NE(c, nullptr);
  CNkRef<CNkThreadDBDataSource> connection(c);
  CNkRef<CNkDBDataSource> db(connection->DS());
  CNkRef<CNkDataset> dataset(db->OpenDataset());
  ASSERT_TRUE(dataset);
  CNkRef<CNkGeoClass> cls(dataset->OpenGeoClassById(5, true));
  ASSERT_TRUE(cls);
  // The class's table loses its TILE column under the open class: every count now fails.
  ASSERT_TRUE(db->ExecuteSQL(u"ALTER TABLE C_BUILDING RENAME COLUMN TILE TO TILE_GONE"));
  const int64_t before = static_cast<int64_t>(nkos::Now());
  DeleteObjectsOfTiles(db.get(), cls.get(), {150}, static_cast<uint32_t>(before));
  EXPECT_TRUE(TileExists(150));
  EXPECT_GE(Stamp(150), before);
}

TEST_F(ObjectDeletion, BadArguments) {
  const ObjectIdMultimap none;
  struct Case {
    const char* what;
    char* answer;
    int code;
  };
  const Case cases[] = {
      {"NULL data source", DeleteObjsInDB(nullptr, &none), 6},
      {"empty data source", DeleteObjsInDB("", &none), 6},
      {"NULL objects", DeleteObjsInDB(m_name.c_str(), nullptr), 6},
      {"unknown data source", DeleteObjsInDB("nowhere", &none), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(nktest::ErrorCodeOf(TakeAnswer(c.answer)), c.code);
  }
  EXPECT_EQ(TakeAnswer(DeleteObjsInDB(m_name.c_str(), &none)).text,
            R"({"RemovedCount":0,"Error":{"ErrorCode":0}})");
}

// A model package with the layer database of model "abc" (base32 "mfrgg") in a/b, a layer
// without sets in a/c, and a database outside the package that only a climbing folder reaches.
class LayerList : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = Folder("pkg");
    m_package = m_dir / "m.nkx";
    nktest::PackageBuilder p(m_package);
    p.Store().Meta("m", {0, 1, 0, 1, 0, 0});
    p.Layer("a/b/mfrgg_1.nkd")
        .CoordSys(1, "WGS84", 6378137, 298.257223563, 120, 5e6, 0, 1)
        .Set(1, "CITY", "城市")
        .Set(2, "ROAD", "道路");
    p.Layer("a/c/mfrgg_1.nkd").CoordSys(1, "WGS84", 6378137, 298.257223563, 120, 5e6, 0, 1);
    p.Write();
    std::filesystem::create_directories(m_dir / "evil" / "b");
    nktest::ModelDbBuilder(m_dir / "evil" / "b" / "mfrgg_1.nkd")
        .CoordSys(1, "WGS84", 6378137, 298.257223563, 120, 5e6, 0, 1)
        .Set(1, "SECRET", "秘密")
        .Write();
    nktest::RegistryBuilder().DataSource("m.nkx", m_package).Depot("d", m_dir).Apply();
  }
  std::filesystem::path m_dir, m_package;
};

TEST_F(LayerList, TypeNamesOfTheLayer) {
  EXPECT_EQ(TakeAnswer(ListLayersInModelDB("abc", "m.nkx\\x", "a", "b")).text,
            R"({"layers":["城市","道路"],"Error":{"ErrorCode":0}})");
  // Either separator, and the package given by its path.
  const std::string byPath = m_package.string() + "/x";
  EXPECT_EQ(TakeAnswer(ListLayersInModelDB("abc", byPath.c_str(), "a", "b")).json["layers"].size(),
            2u);
  EXPECT_EQ(TakeAnswer(ListLayersInModelDB("abc", "m.nkx/x", "a", "c")).text,
            R"({"layers":[],"Error":{"ErrorCode":0}})");
}

TEST_F(LayerList, FoldersStayInsideThePackage) {
  std::filesystem::create_directory_symlink(m_dir / "evil", m_package / "link");
  const std::string byPath = m_package.string() + "/x";
  struct Case {
    const char* what;
    const char* ds;
    const char* folder;
    const char* sub;
  };
  const Case cases[] = {
      {"climbing folder", "m.nkx\\x", "..", "evil/b"},
      {"climbing sub-folder", "m.nkx\\x", "a", "../../evil/b"},
      {"climbing inside a name", "m.nkx\\x", "a/../..", "evil/b"},
      {"absolute folder", "m.nkx\\x", "/etc", "b"},
      {"drive folder", "m.nkx\\x", "C:\\evil", "b"},
      {"backslash climb", "m.nkx\\x", "a\\..\\..\\evil", "b"},
      {"a link that leads out", byPath.c_str(), "link", "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Answer a = TakeAnswer(ListLayersInModelDB("abc", c.ds, c.folder, c.sub));
    EXPECT_EQ(nktest::ErrorCodeOf(a), 6) << a.text;
    EXPECT_EQ(a.text.find("秘密"), std::string::npos);
  }
}

TEST_F(LayerList, BadArguments) {
  struct Case {
    const char* model;
    const char* ds;
    const char* folder;
    const char* sub;
    int code;
  };
  const Case cases[] = {
      {nullptr, "m.nkx\\x", "a", "b", 6},   {"abc", nullptr, "a", "b", 6},
      {"abc", "m.nkx\\x", nullptr, "b", 6}, {"abc", "m.nkx\\x", "a", nullptr, 6},
      {"abc", "plain.nkd", "a", "b", 6},  // not inside a package
      {"abd", "m.nkx\\x", "a", "b", 2},   // no such layer database
  };
  for (const Case& c : cases) {
    Answer a = TakeAnswer(ListLayersInModelDB(c.model, c.ds, c.folder, c.sub));
    EXPECT_EQ(nktest::ErrorCodeOf(a), c.code) << a.text;
  }
}
}  // namespace
}  // namespace nktiles
