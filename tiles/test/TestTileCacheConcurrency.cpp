// The tile cache shared by threads and processes: lookups never see a cut, mixed or foreign body
// while others store, two processes keep one folder consistent, and a writer killed in the
// middle of a store leaves neither a cut tile nor a broken index behind.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TileCacheTestBodies.h"
#include "cache/CNkTileBuffer.h"
#include "cache/TileCachePaths.h"
#include "nkfcu/NkHostApi.h"
#include "nkfcu/testkit/ForkAndRun.h"
#include "nkfcu/testkit/TempFolder.h"

namespace nktiles {
namespace {
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testing::CheckBody;
using testing::MakeBody;

constexpr const char* kCity = "Models/City.nkd";

std::string DatasetFolder() {
  std::string folder;
  EXPECT_TRUE(MakeTileBufferDatasetName(kCity, folder));
  return folder;
}

std::vector<TileCacheKey> SharedKeys() {
  std::vector<TileCacheKey> keys;
  for (uint32_t tile = 95; tile < 107; ++tile) {  // across the buckets 100 and 200
    keys.push_back({0x1C0, 1, 3, 12, tile});
    keys.push_back({0x152, 1, 3, 12, tile});
    keys.push_back({0x103, 0, 3, kNoGeoClassId, tile});
  }
  return keys;
}

// Stores and looks up the shared keys from `threads` threads; answers the number of lookups
// that came back with a body that is not whole or not of the key asked.
int Workload(const std::string& folder, int threads, int rounds, uint32_t seed,
             std::string* firstProblem = nullptr) {
  CNkTileBuffer cache(folder.c_str());
  const std::vector<TileCacheKey> keys = SharedKeys();
  std::atomic<int> problems{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      std::mt19937 rng(seed * 1000u + static_cast<uint32_t>(t));
      for (int i = 0; i < rounds; ++i) {
        const TileCacheKey& key = keys[rng() % keys.size()];
        if (rng() % 4 == 0) {
          const Bytes body = MakeBody(key, rng(), 1000 + rng() % 20000);
          cache.AddItem(kCity, &key, body.data(), static_cast<uint32_t>(body.size()));
          continue;
        }
        unsigned char* data = nullptr;
        uint32_t length = 0;
        if (cache.FindItem(kCity, &key, &data, &length)) {
          const std::string problem = CheckBody(data, length, key);
          if (!problem.empty() && problems.fetch_add(1) == 0 && firstProblem)
            *firstProblem = problem;
        }
        nkFreeMem(data);
      }
    });
  }
  for (auto& w : workers) w.join();
  return problems.load();
}

// Every item the index on disk names is found whole by a fresh cache.
void ExpectIndexAndFilesConsistent(const std::string& folder, const fs::path& dataset) {
  std::ifstream in(dataset / "cache.dat", std::ios::binary);
  const Bytes bytes{std::istreambuf_iterator<char>(in), {}};
  TileCacheIndex index;
  ASSERT_TRUE(ReadCacheIndex({bytes.data(), bytes.size()}, index));
  CNkTileBuffer fresh(folder.c_str());
  size_t items = 0;
  for (const auto& [sot, classes] : index)
    for (const auto& [cls, tiles] : classes)
      for (const auto& [tile, stamps] : tiles)
        for (const CachedTileStamp& s : stamps) {
          const TileCacheKey key{s.flags, s.lastUpdateTime, static_cast<uint32_t>(sot),
                                 static_cast<uint32_t>(cls), static_cast<uint32_t>(tile)};
          unsigned char* data = nullptr;
          uint32_t length = 0;
          EXPECT_TRUE(fresh.FindItem(kCity, &key, &data, &length)) << tile;
          EXPECT_EQ(CheckBody(data, length, key), "") << tile;
          nkFreeMem(data);
          ++items;
        }
  EXPECT_GT(items, 0u);
}

TEST(TileCacheConcurrency, EightThreadsStoreAndFindInOneFolder) {
  nktest::TempFolder tmp;
  const std::string folder = tmp.Path().string() + "/";
  std::string problem;
  EXPECT_EQ(Workload(folder, 8, 400, 1, &problem), 0) << problem;
  ExpectIndexAndFilesConsistent(folder, tmp / DatasetFolder());
}

// The first lookups of a process load "cache.dat" while holding the gate shared: many at once
// must neither race on the list of data sources nor fail.
TEST(TileCacheConcurrency, ReadersLoadingAnIndexAtOnce) {
  nktest::TempFolder tmp;
  const std::string folder = tmp.Path().string() + "/";
  const TileCacheKey key{0x1C0, 1, 3, 12, 250};
  const Bytes body = MakeBody(key, 1, 4000);
  CNkTileBuffer(folder.c_str())
      .AddItem(kCity, &key, body.data(), static_cast<uint32_t>(body.size()));
  for (int round = 0; round < 20; ++round) {
    CNkTileBuffer fresh(folder.c_str());
    std::atomic<int> hits{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t) {
      readers.emplace_back([&] {
        unsigned char* data = nullptr;
        uint32_t length = 0;
        if (fresh.FindItem(kCity, &key, &data, &length) && CheckBody(data, length, key).empty())
          ++hits;
        nkFreeMem(data);
      });
    }
    for (auto& r : readers) r.join();
    EXPECT_EQ(hits.load(), 8);
  }
}

TEST(TileCacheConcurrency, TwoProcessesStoreAndFindInOneFolder) {
  nktest::TempFolder tmp;
  const std::string folder = tmp.Path().string() + "/";
  nktest::ChildProcess child([&](nktest::ChildProcess&) { return Workload(folder, 4, 400, 2); });
  ASSERT_TRUE(child.Started());
  std::string problem;
  EXPECT_EQ(Workload(folder, 4, 400, 3, &problem), 0) << problem;
  EXPECT_EQ(child.Wait(), 0);  // the child's count of bad lookups
  ExpectIndexAndFilesConsistent(folder, tmp / DatasetFolder());
}

size_t CountTemporaryFiles(const fs::path& root) {
  size_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.path().filename().string().rfind(".nktmp-", 0) == 0) ++n;
  return n;
}

// A writer process stores ever newer bodies of one tile into a folder with a large index and is
// killed at a random moment, again and again. After each kill the index on disk still parses and
// still holds every entry, the tile it names is whole, and the gate is free for the next writer.
TEST(TileCacheConcurrency, AWriterKilledInTheMiddleOfAStoreLeavesNoCutFile) {
  nktest::TempFolder tmp;
  const std::string folder = tmp.Path().string() + "/";
  const fs::path dataset = tmp / DatasetFolder();
  fs::create_directories(dataset);
  TileCacheIndex big;  // a large index makes the kill land inside its write too
  for (int32_t tile = 1; tile <= 40000; ++tile) big[99][1][tile] = {{0x40, 1}};
  const Bytes bigBytes = WriteCacheIndex(big);
  std::ofstream(dataset / "cache.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(bigBytes.data()),
             static_cast<std::streamsize>(bigBytes.size()));

  std::mt19937 rng(7);
  uint32_t generation = 0;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    const uint32_t first = generation + 1;
    nktest::ChildProcess writer([&](nktest::ChildProcess& self) {
      CNkTileBuffer cache(folder.c_str());
      for (uint32_t g = first;; ++g) {
        const TileCacheKey key{0x1C0, g, 3, 12, 250};
        const Bytes body = MakeBody(key, g, 4u << 20);
        self.SendToParent('w');
        cache.AddItem(kCity, &key, body.data(), static_cast<uint32_t>(body.size()));
      }
      return 0;
    });
    ASSERT_TRUE(writer.Started());
    const int stores = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < stores; ++i) ASSERT_TRUE(writer.ReceiveFromChild(60000));
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 8000));
    writer.Kill(SIGKILL);
    writer.Wait();
    generation += static_cast<uint32_t>(stores) + 1;

    std::ifstream in(dataset / "cache.dat", std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(in), {}};
    TileCacheIndex index;
    ASSERT_TRUE(ReadCacheIndex({bytes.data(), bytes.size()}, index));
    EXPECT_EQ(index[99][1].size(), 40000u);
    CNkTileBuffer reader(folder.c_str());
    const auto stamps = index[3][12][250];
    if (!stamps.empty()) {
      ASSERT_EQ(stamps.size(), 1u);
      const TileCacheKey key{0x1C0, stamps[0].lastUpdateTime, 3, 12, 250};
      unsigned char* data = nullptr;
      uint32_t length = 0;
      ASSERT_TRUE(reader.FindItem(kCity, &key, &data, &length));
      uint32_t bodyGeneration = 0;
      EXPECT_EQ(CheckBody(data, length, key, &bodyGeneration), "");
      // The stamp is in the file's name: the body is exactly the one of the stamp.
      EXPECT_EQ(bodyGeneration, key.lastUpdateTime);
      nkFreeMem(data);
    }
    const TileCacheKey probe{0x040, 1, 3, 12, static_cast<uint32_t>(1000 + round)};
    const Bytes body = MakeBody(probe, 1, 16);
    reader.AddItem(kCity, &probe, body.data(), static_cast<uint32_t>(body.size()));
    EXPECT_TRUE(
        reader.FindItem(kCity, &probe, nullptr, nullptr));  // the dead writer's gate is free
  }
  // The kills did land inside writes: their temporary files are left behind, unseen by readers.
  EXPECT_GT(CountTemporaryFiles(dataset), 0u);
}

// A writer storing small bodies as fast as it can (so that most of its time goes into appending
// to "cache.dat") is killed at a random moment, again and again. After each kill the index parses,
// every entry it names is found whole, and the next store's record is read back after whatever
// the kill cut: records stay on their boundaries.
TEST(TileCacheConcurrency, AWriterKilledWhileAppendingLeavesAReadableIndex) {
  nktest::TempFolder tmp;
  const std::string folder = tmp.Path().string() + "/";
  const fs::path dataset = tmp / DatasetFolder();
  std::mt19937 rng(11);
  uint32_t generation = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const uint32_t first = generation + 1;
    nktest::ChildProcess writer([&](nktest::ChildProcess& self) {
      CNkTileBuffer cache(folder.c_str());
      for (uint32_t g = first;; ++g) {
        const TileCacheKey key{0x040, g, 3, 12, 1 + g % 300};
        const Bytes body = MakeBody(key, g, 16);
        cache.AddItem(kCity, &key, body.data(), static_cast<uint32_t>(body.size()));
        if (g == first) self.SendToParent('w');
      }
      return 0;
    });
    ASSERT_TRUE(writer.Started());
    ASSERT_TRUE(writer.ReceiveFromChild(60000));
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
    writer.Kill(SIGKILL);
    writer.Wait();
    generation += 1000000;

    ExpectIndexAndFilesConsistent(folder, dataset);
    const TileCacheKey probe{0x052, 1, 3, 12, static_cast<uint32_t>(1000 + round)};
    const Bytes body = MakeBody(probe, 1, 16);
    CNkTileBuffer(folder.c_str())
        .AddItem(kCity, &probe, body.data(), static_cast<uint32_t>(body.size()));
    std::ifstream in(dataset / "cache.dat", std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(in), {}};
    TileCacheIndex index;
    CacheIndexLayout layout;
    ASSERT_TRUE(ReadCacheIndex({bytes.data(), bytes.size()}, index, &layout));
    EXPECT_EQ(layout.wholeRecordsEnd, bytes.size());
    for (int earlier = 0; earlier <= round; ++earlier)
      EXPECT_EQ(index[3][12].count(1000 + earlier), 1u) << earlier;
  }
}

}  // namespace
}  // namespace nktiles
