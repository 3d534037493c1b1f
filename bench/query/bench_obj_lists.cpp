// The object list of one leaf layer of 10 000 objects with stored extents and display names,
// saved by nkObjList_UpdateA, against `sqlite3 -json` of the SELECT that lists the same objects
// (target: 1.5 times), in one run.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"
#include "norka/NorkaTileset.h"
#include "support/PipeText.h"
#include "support/RatioReport.h"

namespace {
// Writes a package with one class of generated objects, then lists them through the export and
// through the sqlite3 shell. The export finds the package by the data source name inside the
// request's uri and saves list.json in g_folder, while the shell opens main.nkd directly and
// answers through a pipe. main has to write config.json and the package and register it before the
// benchmarks run. Both sides expect at least 50 bytes an object.
constexpr int kObjects = 10000;
std::filesystem::path g_db, g_folder;

void WritePackage(const std::filesystem::path& folder) {
  nktest::PackageBuilder package(folder);
  package.Manifest(R"({"format":"nkx","version":1,"dataset":"main.nkd"})");
  nktest::ModelDbBuilder& b = package.MainDataset();
  b.CoordSys(1, "WGS84", 6378137, 298.257223563, 120, 500000, 0, 1);
  b.Set(1, "CITY", "城市");
  nktest::TileSpec root{1, std::nullopt, 1, 10};
  root.bv = R"({"region":[2.09,0.52,2.11,0.54,0,100]})";
  b.Tile(1, root);
  b.Class(1, "BIG", "大", 1, {{"NM", "Name", "", 4, 40}, {"H", "Height", "", 3}});
  for (int i = 1; i <= kObjects; ++i) {
    nktest::ObjectSpec o;
    o.id = i;
    o.name = "B" + std::to_string(i);
    o.tile = i % 97;
    // Lays the objects on a grid of 0.001 degree steps: object 250 gets west 120.05 and south
    // 30.002. Extents are 0.0005 wide, so neighbours do not touch.
    const double w = 120 + (i % 100) * 1e-3, s = 30 + (i / 100) * 1e-3;
    o.extent = std::array<double, 6>{w, s, w + 5e-4, s + 5e-4, 0, 3.0 * (i % 40)};
    // The height repeats the top of the extent, 3 x (250 % 40) = 30 for object 250.
    o.attrs = {{"NM", "楼" + std::to_string(i)}, {"H", 3.0 * (i % 40)}};
    b.Object(1, o);
  }
  package.Write();
}

void BM_Update(benchmark::State& state) {
  // The layer name is the class's second name from WritePackage, and big.nkx in the uri is the
  // registered data source.
  const char* request = R"({"layers":[{"name":"大","uri":"http://h/tiles/big.nkx/1_1_0.json"}]})";
  for (auto _ : state) {
    char* a = nkObjList_UpdateA(request, g_folder.c_str(), "list");
    // Compares the whole text, so an answer with any further member also counts as not saved.
    if (a == nullptr || std::strcmp(a, R"({"Error":{"ErrorCode":0}})") != 0)
      state.SkipWithError("not saved");
    nkFreeMem(a);
  }
  if (std::filesystem::file_size(g_folder / "list.json") < 50 * kObjects)
    state.SkipWithError("short list");
}

void BM_Shell(benchmark::State& state) {
  // Errors are sent into the same pipe, so the skip message can show what the shell said.
  const std::string line =
      "sqlite3 -json -readonly '" + g_db.string() +
      "' \"SELECT OBJID AS objId, NM AS name, json_array(EXTENTW, EXTENTS, EXTENTE, EXTENTN, "
      "EXTENTMINH, EXTENTMAXH) AS extent, TILE AS tileId FROM C_BIG WHERE NM is not null ORDER "
      "BY rowid\" 2>&1";
  for (auto _ : state) {
    const std::string out = nkbench::PipeText(line);
    if (out.size() < 50 * kObjects)
      state.SkipWithError(("no shell answer: " + out.substr(0, 200)).c_str());
  }
}

BENCHMARK(BM_Update)->Name("objlist/nkObjList_UpdateA")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shell)->Name("objlist/sqlite3_json")->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  const auto root = nktest::TestInstall::Init().Root();
  const auto package = root / "data" / "big.nkx";
  g_db = package / "main.nkd";
  g_folder = root / "lists";
  std::filesystem::create_directories(g_folder);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // export needs it.
  std::ofstream(g_folder / "config.json") << R"({"NameField":"NM"})";
  WritePackage(package);
  nktest::RegistryBuilder().DataSource("big.nkx", package).Apply();

  benchmark::Initialize(&argc, argv);
  nkbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  nkbench::PrintRatios(reporter, {{"objlist/nkObjList_UpdateA", "objlist/sqlite3_json", 1.5}});
  benchmark::Shutdown();
  return 0;
}
