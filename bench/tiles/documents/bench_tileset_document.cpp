// Writing the tileset document of a root tile with 1000 children, and of an inner tile with
// four, from a model database on disk (the per-thread connection and the set stay open, as on
// the tile request path).
#include <benchmark/benchmark.h>

#include <string>

#include "documents/TilesetDocument.h"
#include "nkcore/nkcore.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkfcu/NkExports.h"

namespace {

constexpr int kChildren = 1000;

std::string Region(int i) {
  const double w = 2.0961 + i * 1e-6;
  return "{\"region\":[" + std::to_string(w) + ",0.5279," + std::to_string(w + 1e-6) +
         ",0.528,0,50]}";
}

// set 1: root 1 (class 1) with children 2 .. 1001 of class 1; tile 2 has four children.
CNkTilesetTable* OpenFixture() {
  static CNkTilesetTable* table = [] {
    auto& install = nktest::TestInstall::Init();
    auto file = install.MakeFolder("bench") / "wide.nkd";
    nktest::ModelDbBuilder b(file);
    b.CoordSys(1, "WGS84", 6378137, 298.257223563, 120, 500000, 0, 1);
    b.Set(1, "CITY", "城");
    b.Class(1, "BUILDING", "建筑", 1);
    nktest::TileSpec root{1, std::nullopt, 1, 500};
    root.bv = Region(0);
    b.Tile(1, root);
    for (int i = 2; i <= kChildren + 1; ++i) {
      nktest::TileSpec t{i, 1, 1, 100};
      t.bv = Region(i);
      if (i % 3 == 0) t.contentBv = Region(i + 1);
      b.Tile(1, t);
    }
    for (int i = 0; i < 4; ++i) {
      nktest::TileSpec t{kChildren + 2 + i, 2, 1, 10};
      t.bv = Region(i);
      b.Tile(1, t);
    }
    b.Write();
    nktest::RegistryBuilder().DataSource("wide", file).Apply();
    uint64_t err = 0;
    CNkThreadDBDataSource* c = CConnectionPool::CreateInstance(true)->GetConnection("wide", &err);
    CNkDBDataSource* ds = c->DS();
    CNkDataset* dataset = ds->OpenDataset();
    CNkSetOfTileset* set = dataset->OpenSetOfTilesetById(1);
    CNkTilesetTable* t = set->TilesetTable();
    set->Release();
    dataset->Release();
    ds->Release();
    return t;  // the connection stays with the thread for the whole run
  }();
  return table;
}

void WriteDocument(benchmark::State& state, uint32_t tileId) {
  CNkTilesetTable* table = OpenFixture();
  size_t bytes = 0;
  for (auto _ : state) {
    uint32_t len = 0;
    char* text = nktiles::WriteTilesetJson(table->GetRow(tileId), false, u"n", &len, nullptr);
    if (text == nullptr) {
      state.SkipWithError("no document");
      break;
    }
    bytes += len;
    nkFreeMem(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_RootWith1000Children(benchmark::State& state) {
  WriteDocument(state, 1);
}
void BM_InnerTileWith4Children(benchmark::State& state) {
  WriteDocument(state, 2);
}
BENCHMARK(BM_RootWith1000Children)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InnerTileWith4Children)->Unit(benchmark::kMicrosecond);

}  // namespace
