// The nkmodeldb program, run as a process: create, city (counts, invariants, quadtree depth,
// aliases), check (each invariant broken once), import (new and existing databases, per node,
// attributes), dump-model (gltf-validator) and pack/unpack.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "nkcore/gltf.h"
#include "nkcore/testkit/GltfModelBuilder.h"
#include "nkfcu/NkGeoCoordSys.h"

namespace {

namespace fs = std::filesystem;

// Drives the command-line program through the shell and judges it from outside, by exit status,
// printed text and what SQLite then reads from the database files. Tool runs one command; Scalar,
// Text and Exec each open their own short connection, so no handle of the tests stays open while
// the program works on a file. The city database is built once and shared, and a case that changes
// it works on a copy. The environment has to name the program in NKMODELDB and, for the validator
// step, a node module directory in NK_NPM_DIR.
struct ToolRun {
  int code;
  std::string out;
};

// Standard error is folded into the captured text, so messages of failing commands can be searched
// in out. The arguments pass through the shell as written, which means that paths with spaces
// would be split.
ToolRun Tool(const std::string& args) {
  std::string cmd = std::string(std::getenv("NKMODELDB")) + " " + args + " 2>&1";
  ToolRun r{-1, ""};
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // The pipe is read to its end before pclose waits for the child; waiting first could block for
    // good once the child had filled the pipe. A code of -1 means that the shell did not start or
    // did not exit normally.
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return r;
}

fs::path Temp(const std::string& name) {
  fs::path p = fs::temp_directory_path() / name;
  // The write-ahead log and shared-memory files go too, since SQLite would otherwise find
  // leftovers of an earlier run beside a new database of the same name. The clean path also
  // matters to fs::copy_file, which fails when its target exists.
  for (const char* s : {"", "-wal", "-shm"}) fs::remove(p.string() + s);
  return p;
}

// One integer from a query, or -1.
int64_t Scalar(const fs::path& db, const std::string& sql) {
  sqlite3* h = nullptr;
  // Failure to open, an SQL error and an empty result all leave -1, so a broken query cannot
  // satisfy a check for a count of 0. A NULL value, however, reads as 0.
  int64_t v = -1;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
      v = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
  }
  sqlite3_close(h);
  return v;
}

// Returns the first column of the first row. NULL, no row and a failed query all give an empty
// string, so expected values have to be non-empty to prove anything.
std::string Text(const fs::path& db, const std::string& sql) {
  sqlite3* h = nullptr;
  std::string v;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0))
      v = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
  }
  sqlite3_close(h);
  return v;
}

// Runs one or more statements separated by semicolons. The ASSERT macros need a void function and
// leave only this one: the calling test goes on after a failure here.
void Exec(const fs::path& db, const std::string& sql) {
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
  char* err = nullptr;
  int rc = sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err);
  std::string why = err ? err : "";
  sqlite3_free(err);
  // Closed before the second assertion, which would otherwise return with the handle still open.
  sqlite3_close(h);
  ASSERT_EQ(rc, SQLITE_OK) << why << " in " << sql;
}

const fs::path& City() {  // one small city for the read-only cases
  // The static initializer runs the program on first use only, and later calls get the same path.
  // EXPECT is used because ASSERT cannot return from a lambda that yields a value.
  static const fs::path file = [] {
    fs::path f = Temp("city60.nkd");
    ToolRun r = Tool("city " + f.string() +
                     " --buildings 60 --seed 7 --trees --roads --pois --compiled --simplified");
    EXPECT_EQ(r.code, 0) << r.out;
    return f;
  }();
  return file;
}

TEST(ModelDbTool, CityCountsAndInvariants) {
  const fs::path& db = City();
  ToolRun check = Tool("check " + db.string());
  EXPECT_EQ(check.code, 0) << check.out;
  // g = ceil(sqrt(60 / 8)) = 3 blocks a side.
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM C_BUILDING"), 60);
  // The counts follow from g = 3: 3 * 3 = 9 trees, 2 * (3 + 1) = 8 roads, and two models to each
  // road, 16.
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM C_TREE"), 9);
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM C_POI"), 6);
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM C_ROAD"), 8);
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM C_ROADMODEL"), 16);
  // Names are the object id padded to six digits, so 17 gives B000017.
  EXPECT_EQ(Text(db, "SELECT NAME FROM C_BUILDING WHERE OBJID = 17"), "B000017");
  // An owner is written as class type, a dot and the owning object's name; model R0003_1 belongs
  // to road R0003.
  EXPECT_EQ(Text(db, "SELECT OWNER FROM C_ROADMODEL WHERE NAME = 'R0003_1'"), "ROAD.R0003");
  EXPECT_EQ(Text(db, "SELECT REFMODELCLASS FROM C_POI WHERE OBJID = 1"), "BUILDING");
  EXPECT_EQ(Scalar(db, "SELECT MODELREF FROM NK_DATACLASS WHERE TYPE = 'POI'"), 1);
  EXPECT_EQ(Scalar(db, "SELECT OWNER FROM NK_DATACLASS WHERE TYPE = 'ROADMODEL'"), 3);
  // Every building has all three models; every second one an extent.
  EXPECT_EQ(Scalar(db,
                   "SELECT count(*) FROM C_BUILDING WHERE MODEL IS NULL OR SIMPMODEL IS NULL OR "
                   "COMPMODEL IS NULL"),
            0);
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM C_BUILDING WHERE EXTENTW IS NOT NULL"), 30);
  // Aliases and groups of the registry.
  EXPECT_EQ(
      Text(db,
           "SELECT ALIASNAME FROM GeoColumRegistry WHERE GEOCLASS = 1 AND FIELDNAME = 'HEIGHT'"),
      "高度");
  EXPECT_EQ(
      Text(db,
           "SELECT \"GROUP\" FROM GeoColumRegistry WHERE GEOCLASS = 1 AND FIELDNAME = 'ADDRESS'"),
      "其他");
  EXPECT_EQ(
      Text(db, "SELECT ALIASNAME FROM GeoColumRegistry WHERE GEOCLASS = 3 AND FIELDNAME = 'LANES'"),
      "车道数");
  // Every building has a display name, listed first in its group.
  EXPECT_EQ(Scalar(db,
                   "SELECT count(*) FROM C_BUILDING WHERE BLDNAME IS NULL OR BLDNAME NOT LIKE "
                   "'%号楼'"),
            0);
  // Text takes only the first row, so ordering by rowid checks that BLDNAME was registered before
  // the class's other fields.
  EXPECT_EQ(Text(db, "SELECT FIELDNAME FROM GeoColumRegistry WHERE GEOCLASS = 1 ORDER BY rowid"),
            "BLDNAME");
  // Materials of both techniques, textures, one log row.
  EXPECT_EQ(Text(db, "SELECT TECH FROM S1_MATERIAL WHERE NAME = 'wall_3'"), "nk_textured");
  EXPECT_EQ(Text(db, "SELECT TECH FROM S1_MATERIAL WHERE NAME = 'window'"), "nk_colored");
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM NK_TEXTURE"), 5);
  EXPECT_EQ(Text(db, "SELECT IMAGENAME FROM NK_TEXTURE WHERE NAME = 'facade_2'"), "facade_2.png");
  EXPECT_EQ(Text(db, "SELECT \"DESC\" FROM NK_DATAOPLOG"), "synthetic city 60");
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM NK_TECHNIQUE WHERE GLSL_VS IS NOT NULL"), 2);
  // The building quadtree: one root of class 1, at least three levels below it.
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM S1_TILESET WHERE PARENT IS NULL AND GEOCLASS = 1"), 1);
  // The recursive query starts at the root with 0 and adds 1 for each child step, so the maximum
  // is the number of levels below the root.
  int64_t depth =
      Scalar(db,
             "WITH RECURSIVE d(id, n) AS (SELECT OBJID, 0 FROM S1_TILESET WHERE PARENT IS NULL "
             "AND GEOCLASS = 1 UNION ALL SELECT t.OBJID, d.n + 1 FROM S1_TILESET t JOIN d ON "
             "t.PARENT = d.id) SELECT max(n) FROM d");
  EXPECT_GE(depth, 3);
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM S1_TILESET WHERE ADDMODE <> 1"), 0);
  EXPECT_EQ(Scalar(db, "SELECT min(INSTANCED) FROM S1_TILESET WHERE GEOCLASS = 2"), 1);
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM S1_BLOCK WHERE BLKNAME = 'tree'"), 1);
}

TEST(ModelDbTool, CitiesOfEverySizeServeEveryObject) {
  // Sizes where objects straddle a centre line of the city: road halves at 24 buildings, tree
  // groups at 40, towers and tree groups at 200; none may land in a root with children.
  for (int buildings : {24, 40, 200}) {
    // By the block formula of the previous test these sizes give grids of 2, 3 and 5 blocks a
    // side: the roots of 3 and 5 are rounded up, and that of 25 is exact.
    SCOPED_TRACE(buildings);
    // The process id keeps concurrent runs apart. It also means that a later run does not clear
    // the file by name, hence the removal at the end of the loop.
    fs::path db =
        Temp("sizes" + std::to_string(buildings) + "_" + std::to_string(getpid()) + ".nkd");
    ToolRun city = Tool("city " + db.string() + " --buildings " + std::to_string(buildings) +
                        " --trees --roads");
    ASSERT_EQ(city.code, 0) << city.out;
    ToolRun check = Tool("check " + db.string());
    EXPECT_EQ(check.code, 0) << check.out;
    fs::remove(db);
  }
}

// Each case damages a fresh copy of the valid city with SQL and expects check to name that fault,
// so the cases do not influence one another.
TEST(ModelDbTool, CheckReportsEachBrokenInvariant) {
  struct Case {
    const char* what;
    const char* sql;
    const char* line;  // part of the expected fault line
  };
  // Some entries depend on the state they create. The cycle makes tile 1 the child of one of its
  // own children. The case with parent -1 runs two statements, and the second has to look for -1
  // because the first has left no NULL parent. Deleting all trees leaves the tiles of class 2 in
  // place without objects.
  const Case cases[] = {
      {"missing technique", "UPDATE S1_MATERIAL SET TECH = 'nosuch' WHERE NAME = 'roof'",
       "missing technique nosuch"},
      {"missing texture", "UPDATE S1_MATERIAL SET TEXTURES = '[\"gone\"]' WHERE NAME = 'roof'",
       "missing texture gone"},
      {"tile cycle",
       "UPDATE S1_TILESET SET PARENT = (SELECT min(OBJID) FROM S1_TILESET WHERE PARENT = 1) WHERE "
       "OBJID = 1",
       "cycle"},
      {"object in a missing tile", "UPDATE C_BUILDING SET TILE = 99999 WHERE OBJID = 3",
       "missing tile 99999"},
      {"class without type name", "UPDATE NK_DATACLASS SET TYPENAME = NULL WHERE OBJID = 2",
       "TREE has no TYPENAME"},
      {"tile class of another set", "UPDATE S1_TILESET SET GEOCLASS = 3 WHERE OBJID = 2",
       "no class of this set"},
      {"empty classed tile", "DELETE FROM C_TREE", "holds no object"},
      {"object in a root with children",
       "UPDATE C_BUILDING SET TILE = (SELECT OBJID FROM S1_TILESET WHERE PARENT IS NULL AND "
       "GEOCLASS = 1) WHERE OBJID = 3",
       "has children and so no body"},
      {"object in a root with children, the root's parent written as -1",
       "UPDATE S1_TILESET SET PARENT = -1 WHERE PARENT IS NULL; UPDATE C_TREE SET TILE = (SELECT "
       "OBJID FROM S1_TILESET WHERE PARENT = -1 AND GEOCLASS = 2) WHERE OBJID = 1",
       "has children and so no body"},
      {"bad blob", "UPDATE C_BUILDING SET COMPMODEL = x'676C54460200' WHERE OBJID = 5",
       "object 5 COMPMODEL does not decode"},
      {"bad block", "UPDATE S1_BLOCK SET MODEL = x'00' WHERE BLKNAME = 'tree'",
       "block tree does not decode"},
      {"image key clash",
       "UPDATE NK_TEXTURE SET IMAGENAME = 'facade_0.png' WHERE NAME = 'facade_1'",
       "share the image key"},
      {"long texture file name",
       "UPDATE NK_TEXTURE SET NAME = "
       "'n123456789012345678901234567890123456789012345678901234567890' WHERE NAME = 'roof'",
       "64 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path copy = Temp("broken.nkd");
    fs::copy_file(City(), copy);
    Exec(copy, c.sql);
    ToolRun r = Tool("check " + copy.string());
    EXPECT_EQ(r.code, 1) << r.out;
    // Status 1 alone is not enough, because the program also returns it for any exception; the
    // text shows that the intended fault was found.
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
  }
  // A root's PARENT of -1 is a root as the tile service reads it, not a missing parent.
  fs::path copy = Temp("minus1.nkd");
  fs::copy_file(City(), copy);
  Exec(copy, "UPDATE S1_TILESET SET PARENT = -1 WHERE PARENT IS NULL");
  ToolRun r = Tool("check " + copy.string());
  EXPECT_EQ(r.code, 0) << r.out;
}

TEST(ModelDbTool, CreateMakesAnEmptyDatabaseAndNeverReplacesOne) {
  fs::path db = Temp("empty.nkd");
  ToolRun r = Tool("create " + db.string() + " --coordsys CGCS2000 --cm 117");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(Tool("check " + db.string()).code, 0);
  EXPECT_EQ(Scalar(db, "SELECT CENTRALMERIDIAN FROM NK_COORDSYS WHERE OBJID = 1"), 117);
  // No --fe was passed, so this is the default false easting that create stores.
  EXPECT_EQ(Scalar(db, "SELECT FALSEEASTING FROM NK_COORDSYS WHERE OBJID = 1"), 5000000);
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM NK_TECHNIQUE"), 2);
  auto size = fs::file_size(db);
  r = Tool("create " + db.string());
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.out.find("exists"), std::string::npos);
  // The same size before and after shows that the refused command did not write a new database
  // over the old one.
  EXPECT_EQ(fs::file_size(db), size);
  // The custom form is a,1/f, so 0.5 would mean a flattening of 2. That is above 1 and describes
  // no ellipsoid.
  EXPECT_NE(Tool("create " + Temp("bad.nkd").string() + " --coordsys 6378137,0.5").code, 0);
  EXPECT_FALSE(fs::exists(Temp("bad.nkd")));
  // An unknown command falls through to the usage text, whose status 2 differs from the 1 of a
  // command that failed.
  EXPECT_EQ(Tool("frobnicate").code, 2);
}

// A glTF 2.0 file placed on the ground at (lon, lat), as 3D Tiles content is (CESIUM_RTC).
fs::path GltfAt(const std::string& name, double lon, double lat, int roots) {
  double x, y, z;
  CNkGeoCoordinateSystem::LonLat2ECI(lon, lat, 0, x, y, z);
  nktest::GltfModelBuilder b;
  // The ground point goes in as the model's centre, so the boxes themselves keep small local
  // coordinates.
  b.EciCenter({x, y, z});
  for (int i = 0; i < roots; ++i) {
    // Each root is its own node, 10 units further along x, named n0, n1 and so on. Materials
    // alternate: three roots use stone, glass, stone, and a single root uses stone only.
    std::string mesh = "part" + std::to_string(i);
    b.Box(mesh, i % 2 ? "glass" : "stone", {4, 4, 4}, {10.0 * i, 0, 0})
        .Node("n" + std::to_string(i), {mesh});
  }
  fs::path file = Temp(name);
  std::vector<uint8_t> glb = b.ValidatorGlb();
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(glb.data()), static_cast<std::streamsize>(glb.size()));
  return file;
}

TEST(ModelDbTool, ImportIntoNewAndExistingDatabases) {
  fs::path a = GltfAt("a.glb", 120.10, 30.25, 1), b = GltfAt("b.glb", 120.11, 30.26, 3);
  // A column header holds fields split by colons, the fourth being the alias that is read back
  // below; trailing fields may be left out, as KIND does with its group. Rows are matched to
  // objects by name: a is the stem of a.glb and n1 a node of b.glb. Each import therefore meets
  // one row without an object and still has to succeed. The quotes keep the comma inside the
  // value.
  fs::path csv = Temp("attrs.csv");
  std::ofstream(csv) << "name,HEIGHT:3::高度:基本信息,KIND:4:16:类别\n"
                        "a,12.5,\"tower, old\"\n"
                        "n1,3,\n";
  fs::path fresh = Temp("import.nkd");
  ToolRun r = Tool("import " + fresh.string() + " " + a.string() +
                   " --class STATUE --typename 雕塑 --attrs " + csv.string());
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(Tool("check " + fresh.string()).code, 0) << Tool("check " + fresh.string()).out;
  EXPECT_EQ(Scalar(fresh, "SELECT count(*) FROM C_STATUE"), 1);
  EXPECT_EQ(Text(fresh, "SELECT KIND FROM C_STATUE WHERE NAME = 'a'"), "tower, old");
  EXPECT_EQ(Text(fresh, "SELECT ALIASNAME FROM GeoColumRegistry WHERE FIELDNAME = 'HEIGHT'"),
            "高度");
  // Scalar returns integers only, so the degrees are scaled by 1000 in SQL: 120.10 becomes 120100.
  // The tolerance of 1 is 0.001 degree, far more than the few metres by which the box's west edge
  // lies off its centre.
  EXPECT_NEAR(static_cast<double>(Scalar(fresh, "SELECT round(EXTENTW * 1000) FROM C_STATUE")),
              120100, 1);

  fs::path db = Temp("existing.nkd");
  ASSERT_EQ(Tool("create " + db.string()).code, 0);
  // With --per node the three roots of b.glb become three objects, and --max-objects 1 forces each
  // into a tile of its own, which the count of distinct tiles confirms.
  r = Tool("import " + db.string() + " " + b.string() +
           " --class PART --per node --set 3 --max-objects 1 --attrs " + csv.string());
  ASSERT_EQ(r.code, 0) << r.out;
  // A second class goes into the same set and becomes class 2 with its own root tile. Its stone
  // material is already stored there by the first import and must not be added again.
  r = Tool("import " + db.string() + " " + a.string() + " --class OTHER --set 3");
  ASSERT_EQ(r.code, 0) << r.out;
  ToolRun check = Tool("check " + db.string());
  EXPECT_EQ(check.code, 0) << check.out;
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM C_PART"), 3);
  EXPECT_EQ(Text(db, "SELECT NAME FROM C_PART WHERE OBJID = 2"), "n1");
  EXPECT_EQ(Scalar(db, "SELECT HEIGHT FROM C_PART WHERE NAME = 'n1'"), 3);
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM NK_DATACLASS"), 2);
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM NK_DATAOPLOG"), 2);
  EXPECT_EQ(Scalar(db, "SELECT count(DISTINCT TILE) FROM C_PART"), 3);  // one object per tile
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM S3_TILESET WHERE GEOCLASS = 2 AND PARENT IS NULL"), 1);
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM S3_MATERIAL"), 2);  // stone and glass, once each
  // A second class of the same type is refused and changes nothing.
  auto before = Scalar(db, "SELECT count(*) FROM sqlite_master");
  // The type is given in lower case on purpose, as part has to clash with the existing PART. An
  // unchanged row count in sqlite_master shows that no table or index was left behind.
  EXPECT_NE(Tool("import " + db.string() + " " + a.string() + " --class part").code, 0);
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM sqlite_master"), before);
  // Temp deletes the file it names, so this input certainly does not exist.
  EXPECT_NE(Tool("import " + db.string() + " " + Temp("missing.glb").string() + " --class X").code,
            0);
}

TEST(ModelDbTool, DumpModelIsValidatorReadyAndPackRoundTrips) {
  fs::path db = Temp("pack.nkd");
  fs::copy_file(City(), db);
  fs::path glb = Temp("b1.glb");
  ToolRun r = Tool("dump-model " + db.string() +
                   " --class BUILDING --obj 1 --column COMPMODEL -o " + glb.string());
  ASSERT_EQ(r.code, 0) << r.out;
  std::ifstream in(glb, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  // Twenty bytes are the 12-byte glb header plus the 8-byte header of its first chunk. The check
  // has to stop the test here, since the next line reads four bytes.
  ASSERT_GT(bytes.size(), 20u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "glTF");
  {  // gltf-validator finds no error in it
    fs::path script = Temp("count_errors.js");
    std::ofstream(script)
        << "const v = require(process.argv[2] + '/node_modules/gltf-validator');\n"
           "v.validateBytes(new Uint8Array(require('fs').readFileSync(process.argv[3])))\n"
           "  .then(r => console.log('errors ' + r.issues.numErrors));\n";
    std::string cmd =
        "node '" + script.string() + "' '" + std::getenv("NK_NPM_DIR") + "' '" + glb.string() + "'";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[256];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      pclose(p);
    }
    // The comparison is exact, so a script that fails to run and prints nothing fails here as
    // well.
    EXPECT_EQ(out, "errors 0\n");
  }
  EXPECT_NE(
      Tool("dump-model " + db.string() + " --class BUILDING --obj 9999 -o " + glb.string()).code,
      0);

  // Packing has to change the stored form of class models and of shared blocks alike, seen in the
  // first four bytes, and check has to accept the packed database. Unpacking is then verified on
  // another object and column, which shows that the conversion is not confined to MODEL.
  ASSERT_EQ(Tool("pack " + db.string()).code, 0);
  EXPECT_EQ(Text(db, "SELECT substr(CAST(MODEL AS TEXT), 1, 4) FROM C_BUILDING WHERE OBJID = 1"),
            "NKGM");
  EXPECT_EQ(Text(db, "SELECT substr(CAST(MODEL AS TEXT), 1, 4) FROM S1_BLOCK"), "NKGM");
  EXPECT_EQ(Tool("check " + db.string()).code, 0);
  ASSERT_EQ(Tool("unpack " + db.string()).code, 0);
  EXPECT_EQ(
      Text(db, "SELECT substr(CAST(SIMPMODEL AS TEXT), 1, 4) FROM C_BUILDING WHERE OBJID = 2"),
      "glTF");
  EXPECT_EQ(Tool("check " + db.string()).code, 0);
}

}  // namespace
