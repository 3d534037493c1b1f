// The core on the tile path: a pooled connection taken again by its thread (the hit every tile
// request pays), and SaveToGLTF2 of a 64-building model.
#include <benchmark/benchmark.h>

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
void BM_GetConnectionHit(benchmark::State& state) {
  static const bool ready = [] {
    const std::filesystem::path root = nktest::TestInstall::Init().Root();
    std::filesystem::create_directories(root / "data");
    nktest::SmallTileset(root / "data" / "small.nkd");
    nktest::RegistryBuilder().DataSource("small", root / "data" / "small.nkd").Apply();
    return true;
  }();
  (void)ready;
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
