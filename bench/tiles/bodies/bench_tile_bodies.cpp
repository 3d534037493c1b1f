// One tile of 64 synthetic-city buildings built as a b3dm from its database rows.
//   BM_B3dmBuild        glTF 2.0 body, compared with BM_ReadBlobsAndWrite (reading the 64 model
//                       blobs with SQLite and writing the output bytes; target at most 10x, the
//                       goal 2x); with Draco, compared with the plain build plus
//                       BM_DracoEncodeAlone (target at most 1.05x);
//                       blobForm 1 packed model blobs, 0 the glb form
//   BM_B3dmBuildObjectPath the packed 64-building build with the direct path switched off: the
//                       object path it replaces, for comparison
//   BM_ReadBlobsAndWrite the floor of /0, of the blob form it reads
//   BM_B3dmBuildGltf1   the packed build as a glTF 1.0 body, direct and object path, against
//                       BM_ReadBlobsAndWriteGltf1 (the floor of a body of that size)
//   BM_DracoEncodeAlone libdraco (through the module) encoding the merged primitives of the tile
//                       alone; with the plain build, the floor of /1 (plainThenEncode 1: both
//                       in each iteration, the same floor measured as one run)
//   BM_DracoPaired      the Draco build and that floor timed apart in each iteration, and
//   BM_ColdPaired       the cold build (blobForm 1 packed, 0 glb) and BM_ReadBlobsAndWrite's work
//                       the same way: the median of the iterations' ratios
//   peak_bytes          counter: the most heap memory one build held at once
//   allocs_per_building counter: heap allocations of one build over its buildings
//   buildings           64, or 256 for the memory of a larger tile (peak_bytes against
//                       body_bytes: at most 4x the body + 16 MiB)
// The malloc family is interposed here to count the heap in use while a build runs.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "BodyTestKit.h"
#include "b3dm/B3dmBody.h"
#include "direct/DirectGlb.h"
#include "draco/DracoCompression.h"
#include "glb/GlbLayout.h"
#include "nkcore/testkit/SyntheticCity.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkJson.h"
#include "support/RatioReport.h"

extern "C" void* __libc_malloc(size_t);
extern "C" void __libc_free(void*);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);

namespace {
std::atomic<bool> g_counting{false};
std::atomic<int64_t> g_inUse{0}, g_peak{0}, g_allocations{0};
bool Counting() {
  return g_counting.load(std::memory_order_relaxed);
}
void Count(int64_t delta) {
  const int64_t now = g_inUse.fetch_add(delta, std::memory_order_relaxed) + delta;
  int64_t peak = g_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}
// Sizes are asked only while counting: outside a counted build the hook costs a load.
void Allocated(void* p) {
  if (p == nullptr || !Counting()) return;
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  Count(static_cast<int64_t>(malloc_usable_size(p)));
}
}  // namespace

extern "C" void* malloc(size_t n) {
  void* p = __libc_malloc(n);
  Allocated(p);
  return p;
}
extern "C" void free(void* p) {
  if (p && Counting()) Count(-static_cast<int64_t>(malloc_usable_size(p)));
  __libc_free(p);
}
extern "C" void* calloc(size_t n, size_t s) {
  void* p = __libc_calloc(n, s);
  Allocated(p);
  return p;
}
extern "C" void* realloc(void* old, size_t n) {
  if (!Counting()) return __libc_realloc(old, n);
  const int64_t before = old ? static_cast<int64_t>(malloc_usable_size(old)) : 0;
  void* p = __libc_realloc(old, n);
  if (p) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    Count(static_cast<int64_t>(malloc_usable_size(p)) - before);
  }
  return p;
}

namespace {

using bodytest::Json;

struct City {
  City(int blobForm, int buildings);
  int buildings = 64;
  std::filesystem::path file;
  CNkRef<CNkDataset> dataset;
  CNkRef<CNkSetOfTileset> set;
  uint32_t tileId = 0;
  std::vector<uint8_t> Build(bool draco, uint32_t version = 512);
};

City::City(int blobForm, int count) : buildings(count) {
  bodytest::InitInstall(true);
  const std::string tag = std::to_string(blobForm) + "_" + std::to_string(count);
  file = bodytest::InstallRoot() / ("bench_city_" + tag + ".nkd");
  nktest::CityOptions o;
  o.blobForm = blobForm;
  o.buildings = count;
  o.trees = o.roads = o.pois = false;
  nktest::SyntheticCity(file, o);
  // All 64 buildings into the root tile of their class.
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT OBJID FROM S1_TILESET WHERE PARENT IS NULL AND GEOCLASS = 1", -1,
                     &st, nullptr);
  if (sqlite3_step(st) == SQLITE_ROW) tileId = static_cast<uint32_t>(sqlite3_column_int(st, 0));
  sqlite3_finalize(st);
  sqlite3_exec(db, ("UPDATE C_BUILDING SET TILE = " + std::to_string(tileId)).c_str(), nullptr,
               nullptr, nullptr);
  sqlite3_close(db);
  dataset = bodytest::OpenDataset("bench" + tag, file);
  set = bodytest::OpenSet(dataset.get(), 1);
}

std::vector<uint8_t> City::Build(bool draco, uint32_t version) {
  CNkRef<CNkTile> tile = bodytest::OpenTile(set.get(), tileId);
  uint32_t len = 0;
  uint8_t* body = nktiles::BuildB3dmTile(tile.release(), 3, version, draco, false, true, nullptr,
                                         &len, nullptr);
  std::vector<uint8_t> out(body, body + len);
  nkFreeMem(body);
  return out;
}

// Form 0: model blobs in the glb form (JSON parsed per row); form 1: the packed form.
City& TheCity(int blobForm = 1, int buildings = 64) {
  static std::map<std::pair<int, int>, City*> cities;
  City*& city = cities[{blobForm, buildings}];
  if (city == nullptr) city = new City(blobForm, buildings);
  return *city;
}

// The floor of a body of the given version: its rows' blobs (of the given form) read, its bytes
// written.
class BlobFloor {
 public:
  BlobFloor(City& city, uint32_t version)
      : m_tileId(city.tileId), m_outSize(city.Build(false, version).size()) {
    sqlite3_open_v2(city.file.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_prepare_v2(m_db, "SELECT COMPMODEL FROM C_BUILDING WHERE TILE = ?1 ORDER BY OBJID", -1,
                       &m_st, nullptr);
  }
  ~BlobFloor() {
    sqlite3_finalize(m_st);
    sqlite3_close(m_db);
  }
  BlobFloor(const BlobFloor&) = delete;
  BlobFloor& operator=(const BlobFloor&) = delete;

  void Run() {
    sqlite3_bind_int(m_st, 1, static_cast<int>(m_tileId));
    size_t bytes = 0;
    std::vector<std::vector<uint8_t>> blobs;
    while (sqlite3_step(m_st) == SQLITE_ROW) {
      const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(m_st, 0));
      blobs.emplace_back(p, p + sqlite3_column_bytes(m_st, 0));
      bytes += blobs.back().size();
    }
    sqlite3_reset(m_st);
    auto* out = static_cast<uint8_t*>(NkAnswerAlloc(m_outSize));
    std::memset(out, 1, m_outSize);
    benchmark::DoNotOptimize(out);
    nkFreeMem(out);
    benchmark::DoNotOptimize(bytes);
  }

 private:
  uint32_t m_tileId;
  size_t m_outSize;
  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_st = nullptr;
};

void ReadBlobsAndWrite(benchmark::State& state, uint32_t version, int blobForm = 1) {
  BlobFloor floor(TheCity(blobForm), version);
  for (auto _ : state) floor.Run();
}
void BM_ReadBlobsAndWrite(benchmark::State& state) {
  ReadBlobsAndWrite(state, 512, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_ReadBlobsAndWrite)->ArgName("blobForm")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
void BM_ReadBlobsAndWriteGltf1(benchmark::State& state) {
  ReadBlobsAndWrite(state, 256);
}
BENCHMARK(BM_ReadBlobsAndWriteGltf1)->Unit(benchmark::kMicrosecond);

void BM_B3dmBuild(benchmark::State& state) {
  City& city = TheCity(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  const bool draco = state.range(0) == 1;
  size_t size = 0;
  for (auto _ : state) size = city.Build(draco).size();
  g_inUse = 0;
  g_peak = 0;
  g_allocations = 0;
  g_counting = true;
  city.Build(draco);
  g_counting = false;
  state.counters["body_bytes"] = static_cast<double>(size);
  state.counters["peak_bytes"] = static_cast<double>(g_peak.load());
  state.counters["allocs_per_building"] =
      static_cast<double>(g_allocations.load()) / city.buildings;
}
BENCHMARK(BM_B3dmBuild)
    ->ArgNames({"draco", "blobForm", "buildings"})
    ->Args({0, 1, 64})
    ->Args({1, 1, 64})
    ->Args({0, 0, 64})
    ->Args({0, 1, 256})
    ->Unit(benchmark::kMicrosecond);

void BM_B3dmBuildObjectPath(benchmark::State& state) {
  City& city = TheCity();
  nktiles::SetDirectPathEnabled(false);
  for (auto _ : state) benchmark::DoNotOptimize(city.Build(false).size());
  g_allocations = 0;
  g_counting = true;
  city.Build(false);
  g_counting = false;
  nktiles::SetDirectPathEnabled(true);
  state.counters["allocs_per_building"] =
      static_cast<double>(g_allocations.load()) / city.buildings;
}
BENCHMARK(BM_B3dmBuildObjectPath)->Unit(benchmark::kMicrosecond);

// The packed 64-building tile as a glTF 1.0 body (the default tile URLs'), direct 1 or the object
// path 0; the floor is BM_ReadBlobsAndWriteGltf1.
void BM_B3dmBuildGltf1(benchmark::State& state) {
  City& city = TheCity();
  const bool direct = state.range(0) == 1;
  nktiles::SetDirectPathEnabled(direct);
  size_t size = 0;
  for (auto _ : state) size = city.Build(false, 256).size();
  g_allocations = 0;
  g_counting = true;
  city.Build(false, 256);
  g_counting = false;
  nktiles::SetDirectPathEnabled(true);
  state.counters["body_bytes"] = static_cast<double>(size);
  state.counters["allocs_per_building"] =
      static_cast<double>(g_allocations.load()) / city.buildings;
}
BENCHMARK(BM_B3dmBuildGltf1)->ArgName("direct")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The merged primitives of the tile's glTF 2.0 body, in the arrays the encoder takes.
struct Primitive {
  std::vector<std::vector<uint8_t>> attrs;
  std::vector<int> types, kinds;
  std::vector<uint8_t> indices;
  bool indices16 = true;
  int vertices = 0, indexCount = 0;
};

std::vector<Primitive> MergedPrimitives(const std::vector<uint8_t>& b3dm) {
  const uint32_t fj = reinterpret_cast<const uint32_t*>(b3dm.data())[3];
  const uint32_t bj = reinterpret_cast<const uint32_t*>(b3dm.data())[5];
  nktiles::GlbParts glb;
  std::string err;
  nktiles::ReadGlb(b3dm.data() + 28 + fj + bj, b3dm.size() - 28 - fj - bj, glb, err);
  Json j;
  NkParseJson(glb.json, j, err);
  auto bytesOf = [&](const Json& acc, int size) {
    const Json& v = j["bufferViews"][acc["bufferView"].get<int>()];
    const uint8_t* p = glb.binary + v.value("byteOffset", 0) + acc.value("byteOffset", 0);
    return std::vector<uint8_t>(p, p + acc["count"].get<size_t>() * static_cast<size_t>(size));
  };
  std::vector<Primitive> out;
  for (const Json& mesh : j["meshes"])
    for (const Json& prim : mesh["primitives"]) {
      Primitive p;
      for (const auto& [key, index] : prim["attributes"].items()) {
        const Json& acc = j["accessors"][index.get<int>()];
        const int comps = acc["type"] == "VEC3" ? 3 : acc["type"] == "VEC2" ? 2 : 1;
        const bool isFloat = acc["componentType"] == 5126;
        p.attrs.push_back(bytesOf(acc, (isFloat ? 4 : 2) * comps));
        p.types.push_back((isFloat ? 0x10 : 0x50) + comps);
        p.kinds.push_back(key == "POSITION"     ? 1
                          : key == "NORMAL"     ? 3
                          : key == "TEXCOORD_0" ? 2
                                                : 4);
        p.vertices = acc["count"].get<int>();
      }
      const Json& idx = j["accessors"][prim["indices"].get<int>()];
      p.indices16 = idx["componentType"] == 5123;
      p.indices = bytesOf(idx, p.indices16 ? 2 : 4);
      p.indexCount = idx["count"].get<int>();
      out.push_back(std::move(p));
    }
  return out;
}

void EncodeAlone(NkMeshDracoEncodeExFn encode, const std::vector<Primitive>& prims) {
  for (const Primitive& p : prims) {
    std::vector<const void*> data;
    for (const auto& a : p.attrs) data.push_back(a.data());
    void* block = nullptr;
    const int size =
        encode(data.data(), p.types.data(), p.kinds.data(), static_cast<int>(data.size()),
               p.vertices, p.indices.data(), p.indices16, p.indexCount, &block, 15, 12, 10, 7);
    benchmark::DoNotOptimize(size);
    free(block);
  }
}

// The encoder alone (plainThenEncode 0), or the plain build followed by the encoder alone in
// each iteration (1): the Draco floor as one run, met in the caches as the Draco build meets it.
void BM_DracoEncodeAlone(benchmark::State& state) {
  City& city = TheCity();
  const bool plainFirst = state.range(0) == 1;
  const std::vector<Primitive> prims = MergedPrimitives(city.Build(false));
  NkMeshDracoEncodeExFn encode = nktiles::LoadDracoEncoder(nullptr, 0);
  if (encode == nullptr) {
    state.SkipWithError("libNorkaDraco.so not loaded");
    return;
  }
  for (auto _ : state) {
    if (plainFirst) benchmark::DoNotOptimize(city.Build(false).size());
    EncodeAlone(encode, prims);
  }
  state.counters["primitives"] = static_cast<double>(prims.size());
}
BENCHMARK(BM_DracoEncodeAlone)
    ->ArgName("plainThenEncode")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

// A build and its floor timed apart within each iteration, in turn first: whatever the machine
// does moves both alike. The iterations' ratios are kept for the median printed at the end.
using Clock = std::chrono::steady_clock;
struct PairedRatios {
  double target = 0;
  std::vector<double> ratios;
};
std::map<std::string, PairedRatios> g_paired;
template <class Build, class Floor>
void Paired(benchmark::State& state, const std::string& name, double target, Build&& build,
            Floor&& floor) {
  auto timed = [](auto&& work) {
    const Clock::time_point start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  g_paired[name].target = target;
  std::vector<double>& ratios = g_paired[name].ratios;
  bool buildFirst = true;
  for (auto _ : state) {
    double built = 0, floored = 0;
    if (buildFirst) {
      built = timed(build);
      floored = timed(floor);
    } else {
      floored = timed(floor);
      built = timed(build);
    }
    buildFirst = !buildFirst;
    ratios.push_back(built / floored);
  }
}

// The Draco build against its floor: the plain build, then the encoder alone.
void BM_DracoPaired(benchmark::State& state) {
  City& city = TheCity();
  const std::vector<Primitive> prims = MergedPrimitives(city.Build(false));
  NkMeshDracoEncodeExFn encode = nktiles::LoadDracoEncoder(nullptr, 0);
  if (encode == nullptr) {
    state.SkipWithError("libNorkaDraco.so not loaded");
    return;
  }
  Paired(
      state, "Draco build / (plain build + encode alone)", 1.05,
      [&] { benchmark::DoNotOptimize(city.Build(true).size()); },
      [&] {
        benchmark::DoNotOptimize(city.Build(false).size());
        EncodeAlone(encode, prims);
      });
}
BENCHMARK(BM_DracoPaired)->Unit(benchmark::kMicrosecond);

// The cold 64-building build against reading its blobs and writing its bytes, blob form 1 packed,
// 0 the glb form.
void BM_ColdPaired(benchmark::State& state) {
  const int form = static_cast<int>(state.range(0));
  City& city = TheCity(form);
  BlobFloor floor(city, 512);
  Paired(
      state, form == 1 ? "cold b3dm, packed blobs / floor" : "cold b3dm, glb-form blobs / floor",
      10, [&] { benchmark::DoNotOptimize(city.Build(false).size()); }, [&] { floor.Run(); });
}
BENCHMARK(BM_ColdPaired)->ArgName("blobForm")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  nkbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const char* plain = "BM_B3dmBuild/draco:0/blobForm:1/buildings:64";
  const char* withDraco = "BM_B3dmBuild/draco:1/blobForm:1/buildings:64";
  nkbench::PrintRatios(
      reporter, {{plain, "BM_ReadBlobsAndWrite/blobForm:1", 10, "cold b3dm, packed blobs / floor"},
                 {"BM_B3dmBuild/draco:0/blobForm:0/buildings:64", "BM_ReadBlobsAndWrite/blobForm:0",
                  10, "cold b3dm, glb-form blobs / floor"},
                 {"BM_B3dmBuildGltf1/direct:1", "BM_ReadBlobsAndWriteGltf1", 0,
                  "cold b3dm, glTF 1.0 / floor"},
                 {"BM_B3dmBuildObjectPath", plain, 0, "object path / direct path"}});
  // The Draco floor is a sum of two runs: the plain build and the encoder alone.
  const auto& t = reporter.times;
  const char* alone = "BM_DracoEncodeAlone/plainThenEncode:0";
  if (t.count(withDraco) && t.count(plain) && t.count(alone))
    std::printf("ratio Draco build / (plain build + encode alone): %.3f (target at most 1.05)\n",
                t.at(withDraco) / (t.at(plain) + t.at(alone)));
  nkbench::PrintRatios(reporter, {{withDraco, "BM_DracoEncodeAlone/plainThenEncode:1", 1.05,
                                   "Draco build / plain build then encode alone, one run"}});
  for (auto& [what, paired] : g_paired) {
    std::vector<double>& ratios = paired.ratios;
    if (ratios.empty()) continue;
    const auto middle = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
    std::nth_element(ratios.begin(), middle, ratios.end());
    std::printf("ratio %s, paired in each of %zu iterations, median: %.3f (target at most %.2f)\n",
                what.c_str(), ratios.size(), *middle, paired.target);
  }
  benchmark::Shutdown();
  return 0;
}
