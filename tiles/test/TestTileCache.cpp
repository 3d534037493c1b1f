// The tile cache on disk: stores and lookups, "cache.dat" written and read back (version 2, and
// version 1 from older installations), refused indexes that leave the tile files alone, freshness
// by last-update time, variants, data-source names, texture images and failed writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TileCacheTestBodies.h"
#include "cache/CNkTileBuffer.h"
#include "nkfcu/NkHostApi.h"
#include "nkfcu/testkit/ForkAndRun.h"
#include "nktest/TempFolder.h"

namespace nktiles {
namespace {
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testing::CheckBody;
using testing::MakeBody;

constexpr const char* kCity = "Models/City.nkd";
// The b3dm of set 3, class 12, tile 250: glTF 2.0, Draco, compiled, not embedded.
constexpr TileCacheKey kTile{0x1C0, 1700000000u, 3, 12, 250};

Bytes ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
void WriteFile(const fs::path& p, const Bytes& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

struct Lookup {
  bool hit = false;
  uint32_t length = 0xABCD;
  Bytes body;
};

Lookup Find(CNkTileBuffer& cache, const char* dataSource, const TileCacheKey& key) {
  Lookup r;
  unsigned char* data = nullptr;
  r.hit = cache.FindItem(dataSource, &key, &data, &r.length);
  if (data) r.body.assign(data, data + r.length);
  nkFreeMem(data);
  return r;
}

void Add(CNkTileBuffer& cache, const char* dataSource, const TileCacheKey& key, const Bytes& body) {
  cache.AddItem(dataSource, &key, body.data(), static_cast<uint32_t>(body.size()));
}

TileCacheIndex ReadIndex(const fs::path& file) {
  const Bytes bytes = ReadFile(file);
  TileCacheIndex index;
  EXPECT_TRUE(ReadCacheIndex({bytes.data(), bytes.size()}, index)) << file;
  return index;
}

class TileCache : public ::testing::Test {
 protected:
  std::string Folder() const { return m_tmp.Path().string() + "/"; }
  fs::path City() const { return m_tmp / "models/city"; }
  nktest::TempFolder m_tmp;
};

TEST_F(TileCache, StoreFindAndTheIndexFile) {
  const Bytes body = MakeBody(kTile, 1, 1000);
  {
    CNkTileBuffer cache(Folder().c_str());
    ASSERT_STREQ(cache.CacheFolder(), Folder().c_str());
    EXPECT_FALSE(Find(cache, kCity, kTile).hit);
    Add(cache, kCity, kTile, body);
    const Lookup hit = Find(cache, kCity, kTile);
    EXPECT_TRUE(hit.hit);
    EXPECT_EQ(hit.length, body.size());
    EXPECT_EQ(hit.body, body);
  }
  EXPECT_EQ(ReadFile(City() / "12/300/3_12_250_0r.b3dm"), body);
  const Bytes golden = {
      0x44, 0x33, 0x22, 0x11, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
      0xFA, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xC0, 0x01, 0x00, 0x00, 0x00, 0xF1,
      0x53, 0x65, 0xDD, 0xDD, 0xDD, 0xDD, 0xEE, 0xEE, 0xEE, 0xEE, 0xFF, 0xFF, 0xFF, 0xFF,
  };
  EXPECT_EQ(ReadFile(City() / "cache.dat"), golden);

  // A new process finds it through "cache.dat"; an index-only probe reads no file.
  CNkTileBuffer later(Folder().c_str());
  EXPECT_EQ(Find(later, kCity, kTile).body, body);
  uint32_t length = 99;
  EXPECT_TRUE(later.FindItem(kCity, &kTile, nullptr, &length));
  EXPECT_EQ(length, 0u);
}

TEST_F(TileCache, AChangedLastUpdateTimeMissesAndIsStoredUnderTheSameName) {
  CNkTileBuffer cache(Folder().c_str());
  Add(cache, kCity, kTile, MakeBody(kTile, 1, 10));
  TileCacheKey newer = kTile;
  newer.lastUpdateTime += 1;
  EXPECT_FALSE(Find(cache, kCity, newer).hit);
  const Bytes rebuilt = MakeBody(newer, 2, 20);
  Add(cache, kCity, newer, rebuilt);
  EXPECT_EQ(Find(cache, kCity, newer).body, rebuilt);
  EXPECT_FALSE(Find(cache, kCity, kTile).hit);
  EXPECT_EQ(ReadFile(City() / "12/300/3_12_250_0r.b3dm"), rebuilt);
  const TileCacheIndex index = ReadIndex(City() / "cache.dat");
  EXPECT_EQ(index.at(3).at(12).at(250), (TileStampList{{kTile.flags, newer.lastUpdateTime}}));
}

TEST_F(TileCache, VariantsHaveTheirOwnFilesAndStamps) {
  CNkTileBuffer cache(Folder().c_str());
  const TileCacheKey keys[] = {
      {0x1C0, 5, 3, 12, 250},  // r
      {0x040, 5, 3, 12, 250},  // glTF 1.0
      {0x150, 5, 3, 12, 250},  // En
      {0x1D2, 5, 3, 12, 250},  // tileset JSON, Er
  };
  for (const auto& k : keys) Add(cache, kCity, k, MakeBody(k, 1, 8));
  for (const auto& k : keys) {
    const Lookup found = Find(cache, kCity, k);
    EXPECT_EQ(CheckBody(found.body.data(), found.body.size(), k), "");
  }
  for (const char* f :
       {"3_12_250_0r.b3dm", "3_12_250_0.b3dm", "3_12_250_0En.b3dm", "3_12_250Er.json"})
    EXPECT_TRUE(fs::exists(City() / "12/300" / f)) << f;
  const TileStampList stamps = ReadIndex(City() / "cache.dat").at(3).at(12).at(250);
  EXPECT_EQ(stamps, (TileStampList{{0x1C0, 5}, {0x040, 5}, {0x150, 5}, {0x1D2, 5}}));
}

TEST_F(TileCache, DataSourceNamesThatShareAFolderShareAnEntry) {
  CNkTileBuffer cache(Folder().c_str());
  Add(cache, "Models/City.NKD", kTile, MakeBody(kTile, 1, 4));
  EXPECT_TRUE(Find(cache, "models\\city.nkd", kTile).hit);
  EXPECT_TRUE(Find(cache, "MODELS/CITY.nkd", kTile).hit);
  EXPECT_FALSE(Find(cache, "Models/Other.nkd", kTile).hit);
  Add(cache, "x.nkd.old", kTile, MakeBody(kTile, 1, 4));
  EXPECT_TRUE(fs::exists(m_tmp / "x/cache.dat"));
  // A name that would lead out of the cache folder is never cached.
  Add(cache, "../escape.nkd", kTile, MakeBody(kTile, 1, 4));
  EXPECT_FALSE(Find(cache, "../escape.nkd", kTile).hit);
  EXPECT_FALSE(fs::exists(m_tmp.Path().parent_path() / "escape"));
}

TEST_F(TileCache, EmptyNamesAndNoCacheFolder) {
  CNkTileBuffer cache(Folder().c_str());
  uint32_t length = 77;
  unsigned char* data = nullptr;
  EXPECT_FALSE(cache.FindItem("", &kTile, &data, &length));
  EXPECT_EQ(length, 77u);  // answered before anything else
  EXPECT_FALSE(cache.FindItem(nullptr, &kTile, &data, &length));
  EXPECT_FALSE(cache.FindItem(kCity, nullptr, &data, &length));
  Add(cache, "", kTile, MakeBody(kTile, 1, 4));
  cache.AddItem(kCity, nullptr, "x", 1);
  cache.AddItem(kCity, &kTile, nullptr, 5);
  EXPECT_TRUE(fs::is_empty(m_tmp.Path()));

  for (const char* none : {static_cast<const char*>(nullptr), ""}) {
    CNkTileBuffer off(none);
    EXPECT_EQ(off.CacheFolder(), nullptr);
    Add(off, kCity, kTile, MakeBody(kTile, 1, 4));
    EXPECT_FALSE(Find(off, kCity, kTile).hit);
    off.WriteImage(kCity, "abcd.png", "x", 1);
    EXPECT_FALSE(off.ReadImage(kCity, "abcd.png", &data, &length));
  }
  EXPECT_TRUE(fs::is_empty(m_tmp.Path()));
}

TEST_F(TileCache, AVersionOneIndexIsReadAndSavedAsVersionTwo) {
  const Bytes body = MakeBody(kTile, 1, 16);
  WriteFile(City() / "12/300/3_12_250_0r.b3dm", body);
  const uint32_t v1[] = {0x11223344, 1,          1,           3,
                         1,          12,         1,           250,
                         1,          0xCAFE,     kTile.flags, kTile.lastUpdateTime,
                         0xDDDDDDDD, 0xEEEEEEEE, 0xFFFFFFFF};
  WriteFile(City() / "cache.dat", Bytes(reinterpret_cast<const uint8_t*>(v1),
                                        reinterpret_cast<const uint8_t*>(v1) + sizeof v1));
  CNkTileBuffer cache(Folder().c_str());
  EXPECT_EQ(Find(cache, kCity, kTile).body, body);
  const TileCacheKey other{0x040, 9, 3, 12, 251};
  Add(cache, kCity, other, MakeBody(other, 1, 16));
  const Bytes saved = ReadFile(City() / "cache.dat");
  ASSERT_GE(saved.size(), 8u);
  EXPECT_EQ(saved[4], 2);
  TileCacheIndex expect;
  expect[3][12][250] = {{kTile.flags, kTile.lastUpdateTime}};
  expect[3][12][251] = {{0x040, 9}};
  EXPECT_EQ(ReadIndex(City() / "cache.dat"), expect);
}

TEST_F(TileCache, ARefusedIndexCountsAsNoneAndLeavesTheTileFiles) {
  const TileCacheKey second{0x1C0, 7, 3, 12, 251};
  {
    CNkTileBuffer writer(Folder().c_str());
    Add(writer, kCity, kTile, MakeBody(kTile, 1, 64));
    Add(writer, kCity, second, MakeBody(second, 1, 64));
  }
  const Bytes good = ReadFile(City() / "cache.dat");
  const fs::path tileFile = City() / "12/300/3_12_250_0r.b3dm";
  const Bytes tileBytes = ReadFile(tileFile);
  struct Case {
    const char* what;
    Bytes index;
  };
  Bytes wrongEnd = good;
  wrongEnd[wrongEnd.size() - 1] = 0xFE;
  const Case cases[] = {
      {"7 bytes", Bytes(good.begin(), good.begin() + 7)},
      {"cut inside a stamp", Bytes(good.begin(), good.begin() + 40)},
      {"cut before the last end mark", Bytes(good.begin(), good.end() - 1)},
      {"wrong end mark", wrongEnd},
      {"not an index", Bytes(100, 'x')},
      {"empty", Bytes()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(City() / "cache.dat", c.index);
    CNkTileBuffer cache(Folder().c_str());
    EXPECT_FALSE(Find(cache, kCity, kTile).hit);
    EXPECT_FALSE(cache.FindItem(kCity, &second, nullptr, nullptr));
    // A lookup never rewrites the file, and the tile files stay.
    EXPECT_EQ(ReadFile(City() / "cache.dat"), c.index);
    EXPECT_EQ(ReadFile(tileFile), tileBytes);
    // The next store starts a new index holding only what was stored since.
    const TileCacheKey third{0x1C0, 9, 3, 12, 252};
    Add(cache, kCity, third, MakeBody(third, 1, 64));
    TileCacheIndex expect;
    expect[3][12][252] = {{0x1C0, 9}};
    EXPECT_EQ(ReadIndex(City() / "cache.dat"), expect);
    EXPECT_EQ(ReadFile(tileFile), tileBytes);
    // Stored again, the old tile is found again under its old file name.
    Add(cache, kCity, kTile, tileBytes);
    EXPECT_EQ(Find(cache, kCity, kTile).body, tileBytes);
  }
}

TEST_F(TileCache, ATileFileThatIsGoneOrEmptyMisses) {
  CNkTileBuffer cache(Folder().c_str());
  const fs::path tileFile = City() / "12/300/3_12_250_0r.b3dm";
  Add(cache, kCity, kTile, MakeBody(kTile, 1, 32));
  fs::remove(tileFile);
  EXPECT_TRUE(cache.FindItem(kCity, &kTile, nullptr, nullptr));  // the index still holds it
  EXPECT_FALSE(Find(cache, kCity, kTile).hit);
  const Bytes again = MakeBody(kTile, 2, 32);
  Add(cache, kCity, kTile, again);
  EXPECT_EQ(Find(cache, kCity, kTile).body, again);
  EXPECT_EQ(ReadIndex(City() / "cache.dat").at(3).at(12).at(250).size(), 1u);
  WriteFile(tileFile, {});
  const Lookup empty = Find(cache, kCity, kTile);
  EXPECT_FALSE(empty.hit);
  EXPECT_EQ(empty.length, 0u);
}

TEST_F(TileCache, AFailedTileWriteLeavesTheIndexAsItWas) {
  CNkTileBuffer cache(Folder().c_str());
  Add(cache, kCity, kTile, MakeBody(kTile, 1, 8));
  const Bytes before = ReadFile(City() / "cache.dat");
  WriteFile(City() / "13", {'x'});  // a file where the class folder must go
  const TileCacheKey blocked{0x1C0, 1, 3, 13, 5};
  Add(cache, kCity, blocked, MakeBody(blocked, 1, 8));
  EXPECT_FALSE(cache.FindItem(kCity, &blocked, nullptr, nullptr));
  EXPECT_EQ(ReadFile(City() / "cache.dat"), before);
  // A path too long for the cache is refused, not cut.
  const std::string longName(600, 'n');
  Add(cache, longName.c_str(), kTile, MakeBody(kTile, 1, 8));
  EXPECT_FALSE(cache.FindItem(longName.c_str(), &kTile, nullptr, nullptr));
}

// A disk that fills up in the middle of a body: the store fails, and the body cached before and
// its stamp stay as they were (a cut body is never served as a hit).
TEST_F(TileCache, AShortWriteKeepsTheOldBodyAndStamp) {
  const Bytes old = MakeBody(kTile, 1, 1000);
  {
    CNkTileBuffer cache(Folder().c_str());
    Add(cache, kCity, kTile, old);
  }
  const std::string folder = Folder();
  const int status = nktest::ForkAndRun([&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1 << 20, 1 << 20};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    CNkTileBuffer cache(folder.c_str());
    TileCacheKey newer = kTile;
    newer.lastUpdateTime += 1;
    Add(cache, kCity, newer, MakeBody(newer, 2, 2u << 20));
    if (cache.FindItem(kCity, &newer, nullptr, nullptr)) return 11;
    if (Find(cache, kCity, kTile).body != old) return 12;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(City() / "12/300/3_12_250_0r.b3dm"), old);
  EXPECT_EQ(ReadIndex(City() / "cache.dat").at(3).at(12).at(250),
            (TileStampList{{kTile.flags, kTile.lastUpdateTime}}));
}

TEST_F(TileCache, AnIndexThatCannotBeSavedIsSavedWithTheNextStore) {
  CNkTileBuffer cache(Folder().c_str());
  fs::create_directories(City() / "cache.dat");  // the rename onto it fails
  Add(cache, kCity, kTile, MakeBody(kTile, 1, 8));
  EXPECT_TRUE(Find(cache, kCity, kTile).hit);  // kept in memory
  fs::remove(City() / "cache.dat");
  const TileCacheKey second{0x1C0, 1, 3, 12, 251};
  Add(cache, kCity, second, MakeBody(second, 1, 8));
  const TileCacheIndex index = ReadIndex(City() / "cache.dat");
  EXPECT_EQ(index.at(3).at(12).size(), 2u);
}

TEST_F(TileCache, TextureImages) {
  CNkTileBuffer cache(Folder().c_str());
  const Bytes png = {0x89, 'P', 'N', 'G', 1, 2, 3};
  cache.WriteImage(kCity, "abcd.ktx2", png.data(), static_cast<uint32_t>(png.size()));
  EXPECT_EQ(ReadFile(City() / "images/ab/cd.ktx2"), png);
  unsigned char* data = nullptr;
  uint32_t length = 0;
  ASSERT_TRUE(cache.ReadImage(kCity, "abcd.ktx2", &data, &length));
  EXPECT_EQ(Bytes(data, data + length), png);
  nkFreeMem(data);

  cache.WriteImage(kCity, "zero.png", nullptr, 0);  // an empty image is a hit of length 0
  data = nullptr;
  length = 5;
  ASSERT_TRUE(cache.ReadImage(kCity, "zero.png", &data, &length));
  EXPECT_NE(data, nullptr);
  EXPECT_EQ(length, 0u);
  nkFreeMem(data);
  EXPECT_FALSE(cache.ReadImage(kCity, "missing.png", &data, &length));

  // Names that cannot name a file in the image folders are neither read nor written.
  WriteFile(City() / "secret", {'s'});
  for (const char* bad : {"..x", "ab/../../secret", "ab\\..\\x", "a", "", "ab"}) {
    SCOPED_TRACE(bad);
    cache.WriteImage(kCity, bad, png.data(), static_cast<uint32_t>(png.size()));
    EXPECT_FALSE(cache.ReadImage(kCity, bad, &data, &length));
  }
  EXPECT_FALSE(cache.ReadImage(kCity, nullptr, &data, &length));
  EXPECT_EQ(ReadFile(City() / "secret"), Bytes{'s'});
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(City() / "images"))
    files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2u);
}

}  // namespace
}  // namespace nktiles
