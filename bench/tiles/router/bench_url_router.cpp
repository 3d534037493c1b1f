// The URL export against its floors, on the b3dm of the largest building tile of a synthetic
// city of 256 buildings (glTF 1.0 bodies):
//   cached build: a cached b3dm through nkGetDataByURLExA against a plain open and read of the
//     same cache file (target: at most 1.5 times, goal 1.3), with the allocations per request;
//   cold build (no cache folder registered): the b3dm built through nkGetDataByURLExA against
//     BuildB3dmTile called directly on the same tile (the router's overhead).
// Each binary prints its ratio after the runs.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "b3dm/B3dmBody.h"
#include "nkcore/nkcore.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/SyntheticCity.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkRef.h"
#include "nkos/NkOsFile.h"
#include "norka/NorkaTileset.h"
#include "support/RatioReport.h"

// Every malloc of the process is counted (operator new and the answer buffers come through it):
// the allocations per request are reported beside the time.
std::atomic<uint64_t> g_allocations{0};
extern "C" void* __libc_malloc(size_t size);
extern "C" void* malloc(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}

namespace {

void CountAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(g_allocations.load() - before),
                                                benchmark::Counter::kAvgIterations);
}

struct City {
  std::string url;      // the b3dm of the chosen tile
  uint32_t tileId = 0;  // in set 1
  std::string cacheFile;
};
City g_city;

// The tile of class 1 with the most objects.
uint32_t LargestTile() {
  CNkRef<CNkThreadDBDataSource> c(
      CConnectionPool::CreateInstance(true)->GetConnection("city", nullptr));
  CNkRef<CNkDBDataSource> ds(c->DS());
  CNkRef<CNkDataset> dataset(ds->OpenDataset());
  CNkRef<CNkSetOfTileset> set(dataset->OpenSetOfTilesetById(1));
  CNkRef<CNkTilesetTable> table(set->TilesetTable());
  const CNkQueryFilter filter(u"GEOCLASS = 1");
  CNkRef<CNkCursor> rows(table->QueryRows(&filter, true));
  uint32_t best = 0;
  int bestCount = -1;
  while (CNkRow* row = rows->NextRow()) {
    CNkRef<CNkRow> held(row);
    auto* tile = nk_cast<CNkTile>(row);
    CNkRef<CNkCursor> objects(tile != nullptr ? tile->GetRows(true) : nullptr);
    int count = 0;
    while (objects && CNkRef<CNkRow>(objects->NextRow())) ++count;
    if (count > bestCount) {
      bestCount = count;
      best = tile->GetTileId();
    }
  }
  return best;
}

std::string AskUrl() {
  uint32_t length = 0;
  int type = 0;
  CNkObject* mime = nullptr;
  uint64_t error = 0;
  char* bytes = nkGetDataByURLExA("city", g_city.url.c_str(), &length, &type, &mime, &error);
  std::string out = bytes != nullptr ? std::string(bytes, length) : std::string();
  nkFreeMem(bytes);
  nkCloseHandle(reinterpret_cast<uint64_t>(mime));
  nkCloseHandle(error);
  return out;
}

void BM_UrlExport(benchmark::State& state) {
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    uint32_t length = 0;
    int type = 0;
    CNkObject* mime = nullptr;
    uint64_t error = 0;
    char* bytes = nkGetDataByURLExA("city", g_city.url.c_str(), &length, &type, &mime, &error);
    if (bytes == nullptr) state.SkipWithError("no answer");
    benchmark::DoNotOptimize(bytes);
    nkFreeMem(bytes);
    nkCloseHandle(reinterpret_cast<uint64_t>(mime));
    nkCloseHandle(error);
  }
  CountAllocations(state, before);
}

#ifdef NK_BENCH_CACHED
void BM_PlainOpenRead(benchmark::State& state) {
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    std::FILE* f = std::fopen(g_city.cacheFile.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    void* buffer = NkAnswerAlloc(static_cast<size_t>(size));
    if (std::fread(buffer, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size))
      state.SkipWithError("short read");
    std::fclose(f);
    benchmark::DoNotOptimize(buffer);
    nkFreeMem(buffer);
  }
  CountAllocations(state, before);
}
BENCHMARK(BM_UrlExport)->Name("cached/url_export");
BENCHMARK(BM_PlainOpenRead)->Name("cached/plain_open_read");
#else
void BM_DirectBuild(benchmark::State& state) {
  CNkRef<CNkThreadDBDataSource> c(
      CConnectionPool::CreateInstance(true)->GetConnection("city", nullptr));
  CNkRef<CNkDBDataSource> ds(c->DS());
  CNkRef<CNkDataset> dataset(ds->OpenDataset());
  CNkRef<CNkSetOfTileset> set(dataset->OpenSetOfTilesetById(1));
  CNkRef<CNkTilesetTable> table(set->TilesetTable());
  for (auto _ : state) {
    uint32_t length = 0;
    uint64_t error = 0;
    uint8_t* body = nktiles::BuildB3dmTile(table->GetRow(g_city.tileId), 3, 256, false, false, true,
                                           nullptr, &length, &error);
    if (body == nullptr) state.SkipWithError("no body");
    nkFreeMem(body);
    nkCloseHandle(error);
  }
}
BENCHMARK(BM_UrlExport)->Name("cold/url_export");
BENCHMARK(BM_DirectBuild)->Name("cold/direct_build");
#endif

}  // namespace

int main(int argc, char** argv) {
  const auto root = nktest::TestInstall::Init().Root();
  std::filesystem::create_directories(root / "data");
  nktest::CityOptions options;
  options.buildings = 256;
  nktest::SyntheticCity(root / "data" / "city.nkd", options);
  nktest::RegistryBuilder registry;
  registry.DataSource("city", root / "data" / "city.nkd");
#ifdef NK_BENCH_CACHED
  registry.Cache(root / "cache");
#endif
  registry.Apply();
  g_city.tileId = LargestTile();
  g_city.url = "/1/100/1_1_" + std::to_string(g_city.tileId) + "_0.b3dm";
  const std::string body = AskUrl();  // builds it, and stores it where there is a cache
  if (body.empty()) {
    std::fprintf(stderr, "the tile %s answers nothing\n", g_city.url.c_str());
    return 1;
  }
#ifdef NK_BENCH_CACHED
  for (const auto& e : std::filesystem::recursive_directory_iterator(root / "cache"))
    if (e.path().extension() == ".b3dm") g_city.cacheFile = e.path().string();
#endif
  std::printf("tile %u, b3dm of %zu bytes\n", g_city.tileId, body.size());

  benchmark::Initialize(&argc, argv);
  nkbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
#ifdef NK_BENCH_CACHED
  nkbench::PrintRatios(
      reporter, {{"cached/url_export", "cached/plain_open_read", 1.3, "cached / plain read"}});
#else
  nkbench::PrintRatios(reporter,
                       {{"cold/url_export", "cold/direct_build", 0, "router / direct build"}});
#endif
  benchmark::Shutdown();
  return 0;
}
