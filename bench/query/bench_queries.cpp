// The query exports and the model walk against their floors, in one run each, on a database of
// 100 000 objects made by the test kit:
//   nkQueryGetExtentA of 10 000 objects with stored extents against `sqlite3 -json` of the same
//     SELECT (target: 1.5 times);
//   nkQueryByAttrA with retMaxItem 200 against a C-API loop stepping the same SELECT … LIMIT 200
//     and writing the same JSON (target: 1.5 times);
//   the model walk of a 3 000-vertex model against converting its vertices alone (target: 1.3
//     times), and a second object of the same block against the first (target: 0.25 times).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "collect/Collect.h"
#include "nkcore/testkit/GltfModelBuilder.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkfcu/NkGeoCoordSys.h"
#include "nkfcu/NkRef.h"
#include "norka/NorkaTileset.h"
#include "objects/GeoObject.h"
#include "support/PipeText.h"
#include "support/RatioReport.h"
#include "walk/ModelWalk.h"

namespace {
using nktest::GltfModelBuilder;
using nktest::Vec3;
// Filled in by main, along with g_centre and g_positions, before a benchmark runs. The sqlite3
// floors open this path directly, while the nk calls reach the same file through the registered
// name "big".
std::filesystem::path g_db;
constexpr int kObjects = 100000;
// Used for the plain model and for the TREE block alike. Both index just one triangle (0, 1, 2),
// so their size lies in the positions.
constexpr int kVertices = 3000;
Vec3 g_centre;
// Offsets from g_centre, not absolute coordinates: the last one, i = 2999, is (29.99, 59.98,
// 2.999).
std::vector<Vec3> g_positions;

// The SQL sits between double quotes on the command line, so it may use single quotes but no
// double quotes, dollar signs or backticks. Starting the shell and opening the database are part
// of each timed call.
std::string Shell(const std::string& sql) {
  return nkbench::PipeText("sqlite3 -json -readonly '" + g_db.string() + "' \"" + sql + "\"");
}

// H equals the object id in WriteBig, so the condition picks ids 1 to 9999.
void BM_Extent(benchmark::State& state) {
  for (auto _ : state) {
    uint32_t len = 0;
    char* a = nkQueryGetExtentA("big", R"({"geoClassId":1,"where":"H < 10000"})", &len);
    // For 9,999 objects this bound is only about 10 bytes each. It catches an empty or error
    // answer, not a few missing objects.
    if (a == nullptr || len < 100000) state.SkipWithError("no answer");
    nkFreeMem(a);
  }
}

void BM_ExtentShell(benchmark::State& state) {
  for (auto _ : state) {
    // The aliases and json_array give the shell the same keys and extent to write for each object,
    // so both sides carry similar output work.
    const std::string out = Shell(
        "SELECT OBJID AS objId, NAME AS name, json_array(EXTENTW, EXTENTS, EXTENTE, "
        "EXTENTN, EXTENTMINH, EXTENTMAXH) AS extent FROM C_BIG WHERE H < 10000 ORDER BY "
        "rowid");
    if (out.size() < 100000) state.SkipWithError("no shell answer");
  }
}

void BM_ByAttr(benchmark::State& state) {
  for (auto _ : state) {
    uint32_t len = 0;
    // Ids 501 to 100000 satisfy the condition, 99,500 objects, so retMaxItem is what ends the
    // answer.
    char* a = nkQueryByAttrA("big", R"({"geoClassId":1,"where":"H > 500","retMaxItem":200})", &len);
    if (a == nullptr || len < 10000) state.SkipWithError("no answer");
    nkFreeMem(a);
  }
}

// The connection and both statements are set up once, outside the loop. The floor therefore times
// stepping, formatting and appending, but not opening the file or compiling SQL.
void BM_ByAttrFloor(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(g_db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* fields = nullptr;
  sqlite3_stmt* rows = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT FIELDNAME, ALIASNAME, TYPE, SIZE FROM GeoColumRegistry WHERE "
                     "GEOCLASS = 1 ORDER BY rowid",
                     -1, &fields, nullptr);
  sqlite3_prepare_v2(db,
                     "SELECT OBJID, NAME, EXTENTW, EXTENTS, EXTENTE, EXTENTN, EXTENTMINH, "
                     "EXTENTMAXH, H, NM, TILE FROM C_BIG WHERE H > 500 ORDER BY rowid LIMIT 200",
                     -1, &rows, nullptr);
  char buf[512];
  for (auto _ : state) {
    std::string out = "{\"fields\":[";
    while (sqlite3_step(fields) == SQLITE_ROW) {
      std::snprintf(buf, sizeof buf, "{\"field\":\"%s\",\"alias\":\"%s\",\"type\":%d},",
                    sqlite3_column_text(fields, 0), sqlite3_column_text(fields, 1),
                    sqlite3_column_int(fields, 2));
      out += buf;
    }
    // Rewinds the statement but keeps it compiled, so the next iteration starts again at the first
    // row.
    sqlite3_reset(fields);
    // Each entry ends in a comma, and the last comma is turned into the closing bracket. This
    // relies on at least one row having been written.
    out.back() = ']';
    out += ",\"objs\":[";
    while (sqlite3_step(rows) == SQLITE_ROW) {
      // With %.17g each extent value keeps enough digits to be read back as the same double. The
      // height is cut to four decimals, so object 501 gives 501.0000.
      std::snprintf(buf, sizeof buf,
                    "{\"objId\":%d,\"name\":\"%s\",\"TypeName\":\"big\",\"extent\":[%.17g,%.17g,"
                    "%.17g,%.17g,%.17g,%.17g],\"fields\":{\"Height\":%.4f,\"Name\":\"%s\"},"
                    "\"tileId\":%d},",
                    sqlite3_column_int(rows, 0), sqlite3_column_text(rows, 1),
                    sqlite3_column_double(rows, 2), sqlite3_column_double(rows, 3),
                    sqlite3_column_double(rows, 4), sqlite3_column_double(rows, 5),
                    sqlite3_column_double(rows, 6), sqlite3_column_double(rows, 7),
                    sqlite3_column_double(rows, 8), sqlite3_column_text(rows, 9),
                    sqlite3_column_int(rows, 10));
      out += buf;
    }
    sqlite3_reset(rows);
    out.back() = ']';
    out += ",\"Error\":{\"ErrorCode\":0}}";
    benchmark::DoNotOptimize(out.data());
  }
  sqlite3_finalize(fields);
  sqlite3_finalize(rows);
  sqlite3_close(db);
}

// The model is built once, outside the timing. It holds its vertices itself and refers to no
// block, so the walk is given no class. The cache and the extent are new in each iteration, so no
// result carries over.
void BM_Walk(benchmark::State& state) {
  CNkRef<CNkGeoModel> model(GltfModelBuilder()
                                .EciCenter(g_centre)
                                .Triangles("m", "", g_positions, {0, 1, 2})
                                .Node("n", {"m"})
                                .Scene({"n"})
                                .Model());
  for (auto _ : state) {
    nkquery::BlockPositionCache blocks;
    nkquery::ObjectExtent e;
    benchmark::DoNotOptimize(nkquery::WalkModelScene(nullptr, model.get(), e, blocks));
  }
}

// Adds the centre to each offset and converts the sum, which is the least work an extent over
// these vertices needs. Summing the results into s keeps the compiler from dropping the
// conversions.
void BM_WalkFloor(benchmark::State& state) {
  for (auto _ : state) {
    double lon, lat, h, s = 0;
    for (const Vec3& v : g_positions) {
      CNkGeoCoordinateSystem::ECI2LonLat(v.x + g_centre.x, v.y + g_centre.y, v.z + g_centre.z, lon,
                                         lat, h);
      s += lon + lat + h;
    }
    benchmark::DoNotOptimize(s);
  }
}

// Times one walk of a model that places the TREE block through a node moved by 10 along x. With
// second set, an untimed walk of the same model goes first and shares its cache with the timed
// one.
void BlockWalk(benchmark::State& state, bool second) {
  nkquery::ClassOfCall call;
  nkquery::Failure f;
  // Class 2 is "inst", which WriteBig creates without objects. The walk gets this class because
  // the model only names TREE and does not hold its vertices. The call needs "big" to be
  // registered already.
  if (!nkquery::OpenClassOfCall("big", 2, call, f)) {
    state.SkipWithError("class");
    return;
  }
  CNkRef<CNkGeoModel> model(GltfModelBuilder()
                                .EciCenter(g_centre)
                                .BlockRef("b", "TREE")
                                .Node("n", {"b"}, {}, Vec3{10, 0, 0})
                                .Scene({"n"})
                                .Model());
  for (auto _ : state) {
    // Must be created inside the loop: a cache kept across iterations would already be filled when
    // block_first is timed, and both cases would measure the same thing.
    nkquery::BlockPositionCache blocks;
    nkquery::ObjectExtent e;
    if (second) {
      state.PauseTiming();
      nkquery::WalkModelScene(call.geoClass(), model.get(), e, blocks);
      state.ResumeTiming();
    }
    // A fresh extent, so the timed walk does not start from the box the warm-up walk left in e.
    nkquery::ObjectExtent e2;
    benchmark::DoNotOptimize(nkquery::WalkModelScene(call.geoClass(), model.get(), e2, blocks));
  }
}
void BM_BlockFirst(benchmark::State& state) {
  BlockWalk(state, false);
}
void BM_BlockSecond(benchmark::State& state) {
  BlockWalk(state, true);
}

// These names are the keys main hands to PrintRatios. A name changed on one side only makes its
// ratio line vanish without an error, because pairs that are not found are skipped.
BENCHMARK(BM_Extent)->Name("extent/nkQueryGetExtentA")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtentShell)->Name("extent/sqlite3_json")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByAttr)->Name("byattr/nkQueryByAttrA");
BENCHMARK(BM_ByAttrFloor)->Name("byattr/c_api_loop");
BENCHMARK(BM_Walk)->Name("walk/model");
BENCHMARK(BM_WalkFloor)->Name("walk/convert_vertices");
BENCHMARK(BM_BlockFirst)->Name("walk/block_first");
BENCHMARK(BM_BlockSecond)->Name("walk/block_second");

void WriteBig() {
  nktest::ModelDbBuilder b(g_db);
  b.CoordSys(1, "WGS84", 6378137, 298.257223563, 120, 500000, 0, 1);
  b.Set(1, "CITY", "城市");
  std::vector<Vec3> tree;
  // Same spacing and count as g_positions, so the block and the plain model have the same shape.
  for (int i = 0; i < kVertices; ++i) tree.push_back({i * 0.01, i * 0.02, i * 0.001});
  b.Block(
      1, 1, "TREE",
      GltfModelBuilder().Triangles("t", "", tree, {0, 1, 2}).Node("n", {"t"}).Scene({"n"}).Blob());
  b.Class(1, "BIG", "big", 1, {{"H", "Height", "", 3}, {"NM", "Name", "", 4, 20}});
  b.Class(2, "INST", "inst", 1);
  for (int i = 1; i <= kObjects; ++i) {
    nktest::ObjectSpec o;
    o.id = i;
    o.name = "B" + std::to_string(i);
    o.tile = i % 97;
    // Lays the objects on a grid 1,000 wide with a step of 1e-4 degrees: i = 1234 falls in column
    // 234, row 1, at 120.0234, 30.0001.
    const double x = 120 + (i % 1000) * 1e-4, y = 30 + (i / 1000) * 1e-4;
    // Each box is half a grid step wide, so neighbours do not touch. Tops run from 10 to 59; i =
    // 1234 gives 44.
    o.extent = std::array<double, 6>{x, y, x + 5e-5, y + 5e-5, 0, 10.0 + i % 50};
    // H repeats the id, which lets the benchmarks choose an exact number of objects by a condition
    // on H.
    o.attrs = {{"H", double(i)}, {"NM", "name" + std::to_string(i)}};
    b.Object(1, o);
  }
  b.Write();
}
}  // namespace

int main(int argc, char** argv) {
  const auto root = nktest::TestInstall::Init().Root();
  std::filesystem::create_directories(root / "data");
  g_db = root / "data" / "big.nkd";
  // Has to precede the benchmarks, since the models and the conversion floor all read g_centre.
  CNkGeoCoordinateSystem::LonLat2ECI(120.1, 30.25, 10, g_centre.x, g_centre.y, g_centre.z);
  for (int i = 0; i < kVertices; ++i) g_positions.push_back({i * 0.01, i * 0.02, i * 0.001});
  WriteBig();
  nktest::RegistryBuilder().DataSource("big", g_db).Apply();

  benchmark::Initialize(&argc, argv);
  nkbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Runs after the benchmarks because the reporter collects its times while they run. With a
  // filter that leaves out one side of a pair, that ratio is not printed.
  nkbench::PrintRatios(reporter, {{"extent/nkQueryGetExtentA", "extent/sqlite3_json", 1.5},
                                  {"byattr/nkQueryByAttrA", "byattr/c_api_loop", 1.5},
                                  {"walk/model", "walk/convert_vertices", 1.3},
                                  {"walk/block_second", "walk/block_first", 0.25}});
  benchmark::Shutdown();
  return 0;
}
