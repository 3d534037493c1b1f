// The place search against its floors, in one run each:
//   the database source (through libRaZuzOR.so and unixODBC) over 100 000 places against the
//     same SELECT in SQLite's C API and in the sqlite3 shell (target: 2 times the shell);
//   a map-service round trip on loopback against curl -d of the same POST to the same server
//     (target: 1.2 times).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "RaZuzORApi.h"
#include "nkcore/process.h"
#include "nkcore/testkit/PlacesOdbcFixture.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkfcu/testkit/LoopbackHttpServer.h"
#include "nkos/NkOsModule.h"
#include "norka/NorkaTileset.h"
#include "support/RatioReport.h"

namespace {
// Sets up two place sources in one depot, a SQLite file behind ODBC and a loopback server with a
// fixed answer, and times nkQueryPOIA on each against plain tools. main fills the globals, writes
// a POIConfig.json for each source and registers the depot before the benchmarks start. The last
// argument of nkQueryPOIA, db or arc, is the depot folder that holds the source's config. The
// export runs check how many places came back.
std::filesystem::path g_db;
std::string g_url, g_body;
// If the rows are named P plus a running number, the pattern finds P1234 and P12340 to P12349, the
// 11 that the checks expect. BM_SqliteShell puts this text between double quotes, so it must not
// contain any itself.
const char kSelect[] = "select NAME, LON, LAT from places where NAME like '%P1234%'";

void Write(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Counts the "name" keys in the answer and then frees it, so the caller must not use the pointer
// again. A null answer counts as 0 places. The match is case-sensitive, so a "NAME" key is not
// counted.
int CountPlaces(char* answer) {
  int n = 0;
  for (const char* p = answer; p && (p = std::strstr(p, "\"name\"")); ++p) ++n;
  nkFreeMem(answer);
  return n;
}

void BM_Database(benchmark::State& state) {
  for (auto _ : state)
    if (CountPlaces(nkQueryPOIA(R"({"poi":"P1234"})", "bench", "db")) != 11)
      state.SkipWithError("wrong places");
}

void BM_SqliteSelect(benchmark::State& state) {
  // Opening, preparing and closing are all inside the loop, so this floor includes the cost of a
  // fresh connection, as each run of the shell does.
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(g_db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, kSelect, -1, &s, nullptr);
    int n = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      // Reads all three columns so that fetching the values is timed, not just stepping over the
      // rows.
      benchmark::DoNotOptimize(sqlite3_column_text(s, 0));
      benchmark::DoNotOptimize(sqlite3_column_double(s, 1));
      benchmark::DoNotOptimize(sqlite3_column_double(s, 2));
      ++n;
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    if (n != 11) state.SkipWithError("wrong rows");
  }
}

void BM_SqliteShell(benchmark::State& state) {
  // The time includes starting a shell and the sqlite3 process; the output is dropped, so printing
  // to a terminal does not count.
  const std::string cmd = "sqlite3 -batch '" + g_db.string() + "' \"" + kSelect + "\" > /dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("shell failed");
}

void BM_MapService(benchmark::State& state) {
  for (auto _ : state)
    if (CountPlaces(nkQueryPOIA(R"({"poi":"湖"})", "bench", "arc")) != 1)
      state.SkipWithError("wrong places");
}

void BM_Curl(benchmark::State& state) {
  // The body and the address stand in single quotes because the & in the body would otherwise end
  // the command. --noproxy keeps the request on loopback whatever the environment says.
  const std::string cmd =
      "curl -s --noproxy '*' -H 'Content-Type: application/x-www-form-urlencoded;' -d '" + g_body +
      "' '" + g_url + "' > /dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("curl failed");
}

BENCHMARK(BM_Database)->Name("database/nkQueryPOIA")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteSelect)->Name("database/sqlite_select")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteShell)->Name("database/sqlite3_shell")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapService)->Name("map/nkQueryPOIA")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Curl)->Name("map/curl")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("NO_PROXY", "127.0.0.1", 1);
  ::setenv("no_proxy", "127.0.0.1", 1);
  const auto root = nktest::TestInstall::Init().Root();
  // Takes the folder of the module that contains nkGetInstallPath.
  const std::string bin = nkos::ModuleFolderOf(reinterpret_cast<const void*>(&nkGetInstallPath));
  // The folder and the module name are joined as plain text, so bin has to end in a separator. The
  // link makes the module reachable from the test install's root.
  std::filesystem::create_symlink(bin + kRaZuzORModuleName, root / kRaZuzORModuleName);
  const auto depot = root / "depot";
  std::filesystem::create_directories(depot / "db" / "query");
  nktest::PlacesOdbcFixture places(depot / "db" / "query");
  places.AddGeneratedRows(100000);
  g_db = places.File();
  // Shared by both configs, so places from either source are described in the same frame.
  const std::string procs = R"({"CS":"CGCS2000","CL":"117","FE":500000,"FN":0})";
  Write(
      depot / "db" / "query" / "POIConfig.json",
      R"({"poi":[{"type":"Database","connection":"DRIVER=)" + places.DriverPath() +
          R"(;Database=<workingDir>/places.db","tablename":"places","fieldinfo":{"namefield":"NAME",)"
          R"("jwd_or_xy":"jwd","valuefield":["LON","LAT"]},"procs":)" +
          procs + "}]}");

  // Lives until main returns, because both map benchmarks send their requests to it.
  nktest::LoopbackHttpServer server;
  server.SetAnswer(
      "/svc/0/query",
      nktest::HttpAnswer::Text(
          200, R"({"geometryType":"esriGeometryPoint","features":[)"
               R"({"attributes":{"NAME":"西湖"},"geometry":{"x":500000,"y":3000000}}]})"));
  // The port is known only once the server exists, so the address and the config built from it
  // come after.
  g_url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/svc/0/query";
  // The form-encoded condition NAME like '%湖%', the same word that BM_MapService asks for.
  g_body = "where=NAME+like+%27%25%E6%B9%96%25%27&f=pjson";
  // Cutting 8 characters drops "/0/query", so the connection ends in /svc while the server answers
  // at /svc/0/query.
  Write(depot / "arc" / "query" / "POIConfig.json",
        R"({"poi":[{"type":"ArcGISServer","connection":")" + g_url.substr(0, g_url.size() - 8) +
            R"(","namefield":"NAME","procs":)" + procs + "}]}");
  nktest::RegistryBuilder().Depot("bench", depot).Apply();

  benchmark::Initialize(&argc, argv);
  nkbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  nkbench::PrintRatios(reporter, {{"database/nkQueryPOIA", "database/sqlite3_shell", 2},
                                  {"database/nkQueryPOIA", "database/sqlite_select", 0},
                                  {"map/nkQueryPOIA", "map/curl", 1.2}});
  benchmark::Shutdown();
  return 0;
}
