// The project content calls against their floors, ratios printed after the runs:
//   history/models50   the history of a project of 50 models, against
//   floor/oplogs50     reading the operation log of each of the 50 databases (target at most 1.5)
//   fields/dbs20       the merged field lists of 20 databases, against
//   floor/registry20   reading the field registry of each of them (target at most 1.5)
//   prj/getall500      every projection of a folder of 500 files, against
//   floor/scan_read500 scanning the folder and reading each file (target at most 1.3)
//   ktx/textures16     converting 16 textures of 256 x 256 to KTX2 and storing them, against
//   floor/basisu16     the 16 encoder runs on the same files (target at most 1.2)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "nkcore/dataset.h"
#include "nkcore/dbdatasource.h"
#include "nkcore/oplog.h"
#include "nkcore/pool.h"
#include "nkcore/table.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkfcu/NkHostApi.h"
#include "nkfcu/NkJsonUtils.h"
#include "nkfcu/NkStringUtils.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsFile.h"
#include "nkos/NkOsProcess.h"
#include "nkworkspace/ProjectContent.h"
#include "nkworkspace/Projections.h"
#include "support/RatioReport.h"

namespace {
namespace fs = std::filesystem;

// The counts are repeated as plain digits in the benchmark names and in the keys given to
// PrintRatios, so changing one here means changing those strings too.
constexpr int kModels = 50, kDatabases = 20, kProjections = 500, kTextures = 16;
fs::path g_root;
// Built once with the fixtures, so the timed loop of BM_Fields measures the call and not the
// assembly of its request.
std::string g_fieldsRequest;

// The stream is a temporary, closed at the end of its statement, so the whole text is in the file
// when this returns.
void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Makes a 256 x 256 RGB picture by running python3, and returns its bytes, or none if the command
// fails. The file stays in the png folder, where BM_Basisu encodes it, while the returned bytes go
// into the texture database: both sides work on the same pictures. With seed 3, the pixel at x =
// 100, y = 10 is red 300 & 255 = 44, green 13, blue 100 ^ 10 = 110.
std::vector<uint8_t> Png256(int seed) {
  const fs::path file = g_root / "png" / ("t" + std::to_string(seed) + ".png");
  fs::create_directories(file.parent_path());
  // The shell passes the script in single quotes, so the Python text may use double quotes only.
  // The zero byte before each row is PNG's filter type "none".
  const std::string cmd =
      "python3 -c '\nimport struct, sys, zlib\ns = int(sys.argv[1]); w = 256\n"
      "raw = b\"\".join(b\"\\0\" + bytes(v for x in range(w) for v in ((x * s) & 255, (y + s) & "
      "255, "
      "(x ^ y) & 255)) for y in range(w))\n"
      "c = lambda t, d: struct.pack(\">I\", len(d)) + t + d + struct.pack(\">I\", zlib.crc32(t + "
      "d))\n"
      "sys.stdout.buffer.write(b\"\\x89PNG\\r\\n\\x1a\\n\" + c(b\"IHDR\", "
      "struct.pack(\">IIBBBBB\", w, w, "
      "8, 2, 0, 0, 0)) + c(b\"IDAT\", zlib.compress(raw)) + c(b\"IEND\", b\"\"))\n' " +
      std::to_string(seed) + " > '" + file.string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void MakeFixtures() {
  g_root = nktest::TestInstall::Init().Root();
  const fs::path depot = g_root / "depot";
  std::string snapshots;
  // Model i logs five entries ten seconds apart from its neighbour's: model 2 has the dates
  // 1700000020 to 1700000024, so no date occurs in two models.
  for (int i = 0; i < kModels; ++i) {
    nktest::ModelDbBuilder db(depot / "P" / ("m" + std::to_string(i) + ".nkd"));
    for (int r = 0; r < 5; ++r) db.Log(1700000000 + i * 10 + r, "import " + std::to_string(r));
    db.Write();
    snapshots +=
        (i ? "," : "") + ("\"ss" + std::to_string(i) + "\":[\"m" + std::to_string(i) + "\"]");
  }
  // The text comes out as {"snapshots":{"ss0":["m0"],"ss1":["m1"], ...}}, one snapshot for each
  // model.
  Write(depot / "P" / "proj.json", "{\"snapshots\":{" + snapshots + "}}");
  g_fieldsRequest = R"({"datasources":[)";
  for (int i = 0; i < kDatabases; ++i) {
    std::vector<nktest::FieldSpec> fields;
    // The databases share the field names F0 to F11 but not the aliases, which shift with i % 3:
    // F2 is "Field 2" in d0 and "Field 3" in d4. The merge therefore meets equal names with
    // differing aliases.
    for (int f = 0; f < 12; ++f)
      fields.push_back({"F" + std::to_string(f), "Field " + std::to_string(f + i % 3), "g", 4, 32});
    nktest::ModelDbBuilder(depot / "F" / ("d" + std::to_string(i) + ".nkd"))
        .Class(1, "BUILDING", "Buildings", std::nullopt, fields)
        .Write();
    g_fieldsRequest += (i ? "," : "") + ("\"Main/F/d" + std::to_string(i) + ".nkd\"");
  }
  g_fieldsRequest += "]}";
  for (int i = 0; i < kProjections; ++i)
    Write(g_root / "prj" / ("p" + std::to_string(i) + ".prj"),
          R"({"name":"p)" + std::to_string(i) + R"(","CS":[6378137,298.257222101],"CL":120})");
  // BM_Basisu starts the encoder from g_root, so it has to be copied there first. Without
  // NK_BIN_DIR nothing is copied.
  const char* bin = std::getenv("NK_BIN_DIR");
  if (bin != nullptr)
    for (const char* tool : {"Convert2KTX.sh", "basisu"})
      fs::copy_file(fs::path(bin) / tool, g_root / tool, fs::copy_options::overwrite_existing);
  nktest::ModelDbBuilder textures(depot / "T" / "city.nkd");
  for (int i = 0; i < kTextures; ++i)
    textures.Texture({"t" + std::to_string(i), "t" + std::to_string(i) + ".png", Png256(i)});
  textures.Write();
  // "Main" is the first part of every database name used by the benchmarks, with the path below
  // the depot folder after it.
  nktest::RegistryBuilder().Depot("Main", depot).Apply();
}

// Takes over the answer and frees it, after SkipWithError has been given its text. The search
// expects "ErrorCode":0 without a space, and its cost is part of the timed loop.
void Free(char* answer, benchmark::State& state) {
  if (answer == nullptr || std::string(answer).find("\"ErrorCode\":0") == std::string::npos)
    state.SkipWithError(answer != nullptr ? answer : "NULL");
  nkFreeMem(answer);
}

void BM_History(benchmark::State& state) {
  for (auto _ : state) Free(nkworkspace::ProjectHistoryA("Main", "P"), state);
}
// UseRealTime appends "/real_time" to the reported name, which the keys in main must carry.
BENCHMARK(BM_History)->Name("history/models50")->UseRealTime();

// Each pass goes from the connection down to the rows for every model, and releases all it
// obtained in reverse order.
void BM_OpLogs(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < kModels; ++i) {
      const std::string name = "Main\\P\\m" + std::to_string(i) + ".nkd";
      CNkThreadDBDataSource* c =
          CConnectionPool::CreateInstance(true)->GetConnection(name.c_str(), nullptr);
      CNkDBDataSource* ds = c->DS();
      CNkDataset* set = ds->OpenDataset();
      CNkDataOPLogTable* log = set->GetDataOPLogTable();
      CNkCursor* rows = log->GetAllLogs(true);
      int32_t date = 0;
      // Each row handed out is released here, and a null row ends the loop. The largest date,
      // 1700000494, fits in the int32_t.
      while (CNkRow* row = rows->NextRow()) {
        row->GetValue(u"DATE", &date);
        CNkString desc;
        row->GetValue(u"DESC", desc);
        row->Release();
      }
      benchmark::DoNotOptimize(date);
      rows->Release();
      log->Release();
      set->Release();
      ds->Release();
      c->Release();
    }
  }
}
BENCHMARK(BM_OpLogs)->Name("floor/oplogs50")->UseRealTime();

void BM_Fields(benchmark::State& state) {
  for (auto _ : state) Free(nkworkspace::AttrGetFields(g_fieldsRequest.c_str()), state);
}
BENCHMARK(BM_Fields)->Name("fields/dbs20")->UseRealTime();

void BM_Registries(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < kDatabases; ++i) {
      const std::string name = "Main\\F\\d" + std::to_string(i) + ".nkd";
      CNkThreadDBDataSource* c =
          CConnectionPool::CreateInstance(true)->GetConnection(name.c_str(), nullptr);
      CNkDBDataSource* ds = c->DS();
      CNkDataset* set = ds->OpenDataset();
      CNkTable* registry = set->GetGeoColumRegistryTable();
      CNkCursor* rows = registry->QueryRows(nullptr, true);
      // The longest alias in the fixture, "Field 13", has 8 characters, well within the buffer,
      // whose capacity is passed with each read.
      NkWChar alias[33];
      int32_t type = 0;
      while (CNkRow* row = rows->NextRow()) {
        row->GetValue(row->GetFieldIndex(u"ALIASNAME"), alias, 33);
        row->GetValue(row->GetFieldIndex(u"TYPE"), &type);
        row->Release();
      }
      benchmark::DoNotOptimize(type);
      rows->Release();
      registry->Release();
      set->Release();
      ds->Release();
      c->Release();
    }
  }
}
BENCHMARK(BM_Registries)->Name("floor/registry20")->UseRealTime();

void BM_GetAll(benchmark::State& state) {
  const std::string folder = (g_root / "prj").string();
  for (auto _ : state) {
    char* answer = nkworkspace::CsPrjGetAll(folder.c_str());
    benchmark::DoNotOptimize(answer);
    nkFreeMem(answer);
  }
}
BENCHMARK(BM_GetAll)->Name("prj/getall500")->UseRealTime();

// Parsing each file as JSON belongs to this floor, beside the scan and the read.
void BM_ScanRead(benchmark::State& state) {
  const std::string folder = (g_root / "prj").string();
  for (auto _ : state) {
    std::vector<nkos::DirEntry> entries;
    nkos::ScanDir(folder, u"*.prj", entries);
    for (const nkos::DirEntry& e : entries) {
      CMyJsonObj doc;
      // A directory entry holds the bare UTF-16 name, so the folder is converted and put in front.
      const std::u16string path = NkStringUtils::FromUtf8(folder) + u"/" + e.name;
      NkJsonUtils::ReadJsonFile(path.c_str(), doc);
      benchmark::DoNotOptimize(doc.ValueCount());
    }
  }
}
BENCHMARK(BM_ScanRead)->Name("floor/scan_read500")->UseRealTime();

void BM_Compress(benchmark::State& state) {
  for (auto _ : state) Free(nkworkspace::CompressDbTexturesA("Main\\T\\city.nkd", "ktx"), state);
}
BENCHMARK(BM_Compress)->Name("ktx/textures16")->UseRealTime()->Iterations(3);

// The encoder runs one process at a time, waiting without a time limit. The working folder is png,
// which makes the ./ paths resolve, and later iterations write to the same .ktx2 names.
void BM_Basisu(benchmark::State& state) {
  const std::string folder = (g_root / "png").string();
  for (auto _ : state) {
    for (int i = 0; i < kTextures; ++i) {
      nkos::SpawnSpec spec;
      spec.program = (g_root / "basisu").string();
      spec.args = {"-ktx2",        "-mipmap",
                   "-file",        "./t" + std::to_string(i) + ".png",
                   "-output_file", "./t" + std::to_string(i) + ".ktx2"};
      spec.cwd = folder;
      int code = 0;
      if (!nkos::RunAndWait(spec, nkos::kInfinite, &code) || code != 0)
        state.SkipWithError("basisu failed");
    }
  }
}
// The encoding happens in child processes, whose work this process's own CPU time would miss, so
// wall time is what counts.
BENCHMARK(BM_Basisu)->Name("floor/basisu16")->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // Must come before the runs: the benchmarks read g_root, g_fieldsRequest and the registered
  // depot.
  MakeFixtures();
  benchmark::Initialize(&argc, argv);
  nkbench::RatioReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  // The keys are full run names: the registered name, then "/iterations:3" where the count is
  // fixed, then "/real_time".
  nkbench::PrintRatios(
      r, {{"history/models50/real_time", "floor/oplogs50/real_time", 1.5, "history / op-log reads"},
          {"fields/dbs20/real_time", "floor/registry20/real_time", 1.5, "fields / registry reads"},
          {"prj/getall500/real_time", "floor/scan_read500/real_time", 1.3, "GetAll / scan+read"},
          {"ktx/textures16/iterations:3/real_time", "floor/basisu16/iterations:3/real_time", 1.2,
           "conversion / basisu runs"}});
  benchmark::Shutdown();
  return 0;
}
