// nkQuerySearchA over 3 data sources of 100 000 objects each (stored extents, fields named
// differently in each, one alias condition matching every object) against the sqlite3 shell's
// -json output of the three per-class SELECTs that give the same items (target: 1.5 times their
// sum), measured in one run.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkfcu/NkHostApi.h"
#include "norka/NorkaTileset.h"
#include "support/RatioReport.h"

namespace {
// Also the highest object id. BM_Search looks for 100000 as literal text, so a change here must be
// made there too.
constexpr int kObjects = 100000;
// The sources hold the same values under different column names, so a query by alias has to be
// matched to another column in each. The file stays empty until main sets it.
struct Source {
  const char* name;
  const char* height;  // the column behind the alias "Height"
  const char* label;   // the column behind "Name"
  std::filesystem::path file;
};
// The position in this array is the datasource number that BM_SearchShell writes into its rows.
std::array<Source, 3> g_sources = {
    {{"s1", "H", "NM", {}}, {"s2", "HEIGHT_M", "NAME_T", {}}, {"s3", "HGT", "LBL", {}}}};

// Needs s.file to be set. Table and class names are the same in each source; only the two
// attribute columns differ.
void Write(const Source& s) {
  nktest::ModelDbBuilder b(s.file);
  b.CoordSys(1, "WGS84", 6378137, 298.257223563, 120, 500000, 0, 1);
  b.Set(1, "CITY", "城市");
  b.Class(1, "BIG", "big", 1, {{s.height, "Height", "", 3}, {s.label, "Name", "", 4, 20}});
  for (int i = 1; i <= kObjects; ++i) {
    nktest::ObjectSpec o;
    o.id = i;
    o.name = "B" + std::to_string(i);
    o.tile = i % 97;
    const double x = 120 + (i % 1000) * 1e-4, y = 30 + (i / 1000) * 1e-4;
    o.extent = std::array<double, 6>{x, y, x + 5e-5, y + 5e-5, 0, 10.0 + i % 50};
    // The height column holds the id, 1 or more, so the condition ">= 0" keeps every object.
    o.attrs = {{s.height, double(i)}, {s.label, "name" + std::to_string(i)}};
    b.Object(1, o);
  }
  b.Write();
}

std::string Shell(const std::filesystem::path& db, const std::string& sql) {
  const std::string line = "sqlite3 -json -readonly '" + db.string() + "' \"" + sql + "\"";
  std::string out;
  if (FILE* pipe = ::popen(line.c_str(), "r")) {
    // Static keeps the 64 KiB off the stack but shares it between calls, so Shell must not run on
    // two threads at once.
    static char chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    ::pclose(pipe);
  }
  return out;
}

void BM_Search(benchmark::State& state) {
  const char* request =
      R"({"datasources":["s1","s2","s3"],"where":"^Height$ >= 0","NoRecCountLimit":true})";
  for (auto _ : state) {
    char* a = nkQuerySearchA(request);
    // Finding the last id shows that at least one source was answered to its end and not cut by a
    // record limit. The scan for it is part of the timed work.
    if (a == nullptr || std::string_view(a).find("\"objId\":100000,") == std::string_view::npos)
      state.SkipWithError("no answer");
    nkFreeMem(a);
  }
}

// One iteration runs the three shell commands one after another, so its time is their sum,
// including three process starts.
void BM_SearchShell(benchmark::State& state) {
  for (auto _ : state) {
    size_t bytes = 0;
    for (size_t i = 0; i < g_sources.size(); ++i) {
      const Source& s = g_sources[i];
      const std::string h = s.height, l = s.label;
      bytes +=
          Shell(s.file, "SELECT " + std::to_string(i) +
                            " AS datasource, 1 AS geoClassId, OBJID AS objId, NAME AS "
                            "name, 'big' AS TypeName, json_array(EXTENTW, EXTENTS, EXTENTE, "
                            "EXTENTN, EXTENTMINH, EXTENTMAXH) AS extent, json_object('Height', " +
                            h + ", 'Name', " + l +
                            ") AS fields, TILE AS tileId FROM C_BIG "
                            "WHERE " +
                            h + " >= 0 ORDER BY rowid")
              .size();
    }
    // Asks for at least 100 bytes per object, 30,000,000 in all, so a source that failed or came
    // back nearly empty is likely to show.
    if (bytes < 3u * kObjects * 100) state.SkipWithError("no shell answer");
  }
}

// Several iterations each: one takes over a second.
BENCHMARK(BM_Search)->Name("search/nkQuerySearchA")->Unit(benchmark::kMillisecond)->MinTime(4);
// A changed minimum time also changes the reported name, so the strings in main must follow or the
// ratio is silently left out.
BENCHMARK(BM_SearchShell)
    ->Name("search/sqlite3_json_sum")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(4);
}  // namespace

int main(int argc, char** argv) {
  const auto root = nktest::TestInstall::Init().Root();
  std::filesystem::create_directories(root / "data");
  nktest::RegistryBuilder registry;
  // Taken by reference because the path set here is read again by Write and later by
  // BM_SearchShell.
  for (Source& s : g_sources) {
    s.file = root / "data" / (std::string(s.name) + ".nkd");
    Write(s);
    registry.DataSource(s.name, s.file);
  }
  // Applied once, after all three sources are added and before the first search names them.
  registry.Apply();

  benchmark::Initialize(&argc, argv);
  nkbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The runs carry their minimum time in their names.
  nkbench::PrintRatios(reporter, {{"search/nkQuerySearchA/min_time:4.000",
                                   "search/sqlite3_json_sum/min_time:4.000", 1.5}});
  benchmark::Shutdown();
  return 0;
}
