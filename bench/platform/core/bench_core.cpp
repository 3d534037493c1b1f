// The core on the tile path: a pooled connection taken again by its thread (the hit every tile
// request pays), a class opened with its table layout kept by the connection (against that
// hit, as a ratio), and SaveToGLTF2 of a 64-building model.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "nkcore/nkcore.h"
#include "nkcore/testkit/Fixtures.h"
#include "nkcore/testkit/GltfModelBuilder.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkJson.h"

namespace {
void RegisterSmall() {
  static const bool ready = [] {
    const std::filesystem::path root = nktest::TestInstall::Init().Root();
    std::filesystem::create_directories(root / "data");
    nktest::SmallTileset(root / "data" / "small.nkd");
    nktest::RegistryBuilder().DataSource("small", root / "data" / "small.nkd").Apply();
    return true;
  }();
  (void)ready;
}

void BM_GetConnectionHit(benchmark::State& state) {
  RegisterSmall();
  CConnectionPool* pool = CConnectionPool::CreateInstance(true);
  for (auto _ : state) {
    CNkThreadDBDataSource* c = pool->GetConnection("small", nullptr);
    if (c == nullptr) {
      state.SkipWithError("no connection");
      break;
    }
    c->Release();
  }
}
BENCHMARK(BM_GetConnectionHit);

// Opening the building class again on a held connection (the layout is kept), timed beside the
// pooled-connection hit of the same iteration; "ratio" is open time / hit time.
void BM_OpenClassAgainstGetConnection(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  RegisterSmall();
  CConnectionPool* pool = CConnectionPool::CreateInstance(true);
  CNkThreadDBDataSource* held = pool->GetConnection("small", nullptr);
  CNkDBDataSource* ds = held ? held->DS() : nullptr;
  CNkDataset* dataset = ds ? ds->OpenDataset() : nullptr;
  if (dataset == nullptr) {
    state.SkipWithError("no dataset");
    return;
  }
  double openNs = 0, hitNs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    CNkGeoClass* cls = dataset->OpenGeoClassById(5, false);
    const auto t1 = Clock::now();
    CNkThreadDBDataSource* c = pool->GetConnection("small", nullptr);
    const auto t2 = Clock::now();
    if (cls == nullptr || c == nullptr) {
      state.SkipWithError("open failed");
      break;
    }
    cls->Release();
    c->Release();
    openNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    hitNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  state.counters["open_ns"] = benchmark::Counter(openNs, benchmark::Counter::kAvgIterations);
  state.counters["hit_ns"] = benchmark::Counter(hitNs, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = hitNs > 0 ? openNs / hitNs : 0;
  dataset->Release();
  ds->Release();
  held->Release();
}
BENCHMARK(BM_OpenClassAgainstGetConnection);

void BM_SaveToGLTF2(benchmark::State& state) {
  nktest::GltfModelBuilder b;
  std::vector<std::string> roots;
  for (int i = 0; i < 64; ++i) {
    const std::string mesh = "m" + std::to_string(i);
    b.Box(mesh, i % 2 ? "wall" : "roof", {10, 12, 20.0 + i % 7},
          {(i % 8) * 15.0, (i / 8) * 15.0, 0});
    b.Node("n" + std::to_string(i), {mesh});
    roots.push_back("n" + std::to_string(i));
  }
  b.Scene(roots);
  CNkGeoModel* model = b.Model();
  for (auto _ : state) {
    CMyJsonObj* json = nullptr;
    uint8_t* binary = nullptr;
    uint32_t length = 0;
    if (!model->SaveToGLTF2(json, binary, length)) {
      state.SkipWithError("SaveToGLTF2 failed");
      break;
    }
    benchmark::DoNotOptimize(length);
    delete json;
    nkFreeMem(binary);
  }
  model->Release();
}
BENCHMARK(BM_SaveToGLTF2);
}  // namespace

BENCHMARK_MAIN();
