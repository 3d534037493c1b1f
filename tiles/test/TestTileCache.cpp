// The tile cache on disk: stores and lookups, "cache.dat" written and read back (version 2, and
// version 1 from older installations), refused indexes that leave the tile files alone, freshness
// by last-update time (also between processes that each keep an index), variants, one folder per
// data-source name, caches of the earlier layout, links planted in the cache, texture images and
// failed writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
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

// The dataset folder of a name, below the cache folder.
std::string FolderOf(const char* dataSource) {
  std::string folder;
  EXPECT_TRUE(MakeTileBufferDatasetName(dataSource, folder)) << dataSource;
  return folder;
}

// The file name of kTile and its variants: the stamp 1700000000 is 6553f100.
constexpr const char* kTileFile = "12/300/3_12_250_0r_ver6553f100.b3dm";

TileCacheIndex ReadIndex(const fs::path& file) {
  const Bytes bytes = ReadFile(file);
  TileCacheIndex index;
  EXPECT_TRUE(ReadCacheIndex({bytes.data(), bytes.size()}, index)) << file;
  return index;
}

class TileCache : public ::testing::Test {
 protected:
  std::string Folder() const { return m_tmp.Path().string() + "/"; }
  fs::path City() const { return m_tmp / FolderOf(kCity); }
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
  EXPECT_EQ(ReadFile(City() / kTileFile), body);
  const Bytes golden = {
      0x44, 0x33, 0x22, 0x11, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03,
      0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x01, 0x00,
      0x00, 0x00, 0xFA, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xC0, 0x01, 0x00,
      0x00, 0x00, 0xF1, 0x53, 0x65, 0xDD, 0xDD, 0xDD, 0xDD, 0xEE, 0xEE, 0xEE, 0xEE,
      0xFF, 0xFF, 0xFF, 0xFF, 0x4A, 0x52, 0x4E, 0x4C,  // an empty journal follows the levels
  };
  EXPECT_EQ(ReadFile(City() / "cache.dat"), golden);

  // A new process finds it through "cache.dat"; an index-only probe reads no file.
  CNkTileBuffer later(Folder().c_str());
  EXPECT_EQ(Find(later, kCity, kTile).body, body);
  uint32_t length = 99;
  EXPECT_TRUE(later.FindItem(kCity, &kTile, nullptr, &length));
  EXPECT_EQ(length, 0u);

  // The next store appends one record and leaves the levels as they are.
  const TileCacheKey next{0x040, 7, 3, 12, 251};
  Add(later, kCity, next, MakeBody(next, 1, 10));
  Bytes appended = golden;
  CacheIndexRecord record{3, 12, 251, {0x040, 7}};
  appended.resize(golden.size() + kCacheJournalRecordBytes);
  WriteJournalRecord(record, appended.data() + golden.size());
  const Bytes words = {0x03, 0, 0, 0, 0x0C, 0, 0, 0, 0xFB, 0, 0, 0, 0x40, 0, 0, 0, 0x07, 0, 0, 0};
  EXPECT_TRUE(std::equal(words.begin(), words.end(), appended.begin() + golden.size()));
  EXPECT_EQ(ReadFile(City() / "cache.dat"), appended);
  CNkTileBuffer third(Folder().c_str());
  EXPECT_TRUE(third.FindItem(kCity, &kTile, nullptr, nullptr));
  EXPECT_TRUE(third.FindItem(kCity, &next, nullptr, nullptr));
}

TEST_F(TileCache, AChangedLastUpdateTimeMissesAndReplacesTheOlderFile) {
  CNkTileBuffer cache(Folder().c_str());
  Add(cache, kCity, kTile, MakeBody(kTile, 1, 10));
  TileCacheKey newer = kTile;
  newer.lastUpdateTime += 1;
  EXPECT_FALSE(Find(cache, kCity, newer).hit);
  const Bytes rebuilt = MakeBody(newer, 2, 20);
  Add(cache, kCity, newer, rebuilt);
  EXPECT_EQ(Find(cache, kCity, newer).body, rebuilt);
  EXPECT_FALSE(Find(cache, kCity, kTile).hit);
  EXPECT_EQ(ReadFile(City() / "12/300/3_12_250_0r_ver6553f101.b3dm"), rebuilt);
  EXPECT_FALSE(fs::exists(City() / kTileFile));
  const TileCacheIndex index = ReadIndex(City() / "cache.dat");
  EXPECT_EQ(index.at(3).at(12).at(250), (TileStampList{{kTile.flags, newer.lastUpdateTime}}));
}

// Each process keeps its own index. A process that built the body of an older stamp and stores
// it late never makes another process serve that body for the newer stamp.
TEST_F(TileCache, ALateStoreOfAnOlderBodyIsNeverServedForTheNewerStamp) {
  TileCacheKey newer = kTile;
  newer.lastUpdateTime += 1;
  const Bytes oldBody = MakeBody(kTile, 1, 40), newBody = MakeBody(newer, 2, 40);
  CNkTileBuffer first(Folder().c_str()), late(Folder().c_str());
  Add(first, kCity, newer, newBody);
  EXPECT_EQ(Find(first, kCity, newer).body, newBody);
  Add(late, kCity, kTile, oldBody);  // built before the change, stored after it
  const Lookup again = Find(first, kCity, newer);
  EXPECT_NE(again.body, oldBody);  // a miss at worst: the newer body is built once more
  Add(first, kCity, newer, newBody);
  EXPECT_EQ(Find(first, kCity, newer).body, newBody);
  EXPECT_FALSE(Find(late, kCity, newer).hit);  // its index never saw the newer stamp
  EXPECT_FALSE(Find(late, kCity, kTile).hit);  // and the older file is gone
}

// A store removes its item's files of other stamps without listing the folder each time: those
// another process stored after this one first stored there (read from its records), and those
// no record names that lay there before (a writer killed before its record), for every item of
// the folder as it is stored. Files of items not stored, and of other variants, stay.
TEST_F(TileCache, AStoreRemovesTheOlderFilesOfItsItemWhoeverLeftThem) {
  const auto at = [&](const TileCacheKey& key, uint32_t time) {
    TileCacheKey k = key;
    k.lastUpdateTime = time;
    return k;
  };
  const TileCacheKey other{0x1C0, 7, 3, 12, 260}, untouched{0x1C0, 7, 3, 12, 270};
  const TileCacheKey variant{0x040, 7, 3, 12, 250};
  const fs::path folder = City() / "12/300";
  WriteFile(folder / "3_12_260_0r_ver1.b3dm", MakeBody(at(other, 1), 1, 8));  // no record
  WriteFile(folder / "3_12_270_0r_ver1.b3dm", MakeBody(at(untouched, 1), 1, 8));
  CNkTileBuffer first(Folder().c_str());
  Add(first, kCity, variant, MakeBody(variant, 1, 8));  // the first store there
  CNkTileBuffer second(Folder().c_str());
  Add(second, kCity, at(kTile, 5), MakeBody(at(kTile, 5), 1, 8));
  Add(first, kCity, at(kTile, 6), MakeBody(at(kTile, 6), 2, 8));
  Add(first, kCity, at(other, 2), MakeBody(at(other, 2), 2, 8));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"3_12_250_0_ver7.b3dm", "3_12_250_0r_ver6.b3dm",
                                             "3_12_260_0r_ver2.b3dm", "3_12_270_0r_ver1.b3dm"}));
  EXPECT_TRUE(Find(first, kCity, at(kTile, 6)).hit);
  EXPECT_FALSE(Find(second, kCity, at(kTile, 5)).hit);  // its file is gone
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
  for (const char* f : {"3_12_250_0r_ver5.b3dm", "3_12_250_0_ver5.b3dm", "3_12_250_0En_ver5.b3dm",
                        "3_12_250Er_ver5.json"})
    EXPECT_TRUE(fs::exists(City() / "12/300" / f)) << f;
  const TileStampList stamps = ReadIndex(City() / "cache.dat").at(3).at(12).at(250);
  EXPECT_EQ(stamps, (TileStampList{{0x1C0, 5}, {0x040, 5}, {0x150, 5}, {0x1D2, 5}}));
}

TEST_F(TileCache, OneFolderPerDataSourceName) {
  CNkTileBuffer cache(Folder().c_str());
  const Bytes city = MakeBody(kTile, 1, 4), privateCopy = MakeBody(kTile, 2, 4);
  Add(cache, "demo/city.nkd.private.nkd", kTile, privateCopy);
  EXPECT_FALSE(Find(cache, "demo/city.nkd", kTile).hit);  // the same prefix up to ".nkd"
  Add(cache, "demo/city.nkd", kTile, city);
  EXPECT_EQ(Find(cache, "demo/city.nkd", kTile).body, city);
  EXPECT_EQ(Find(cache, "demo\\city.nkd", kTile).body, city);  // one canonical name
  EXPECT_EQ(Find(cache, "demo//city.nkd", kTile).body, city);
  EXPECT_EQ(Find(cache, "demo/city.nkd.private.nkd", kTile).body, privateCopy);
  EXPECT_FALSE(Find(cache, "Demo/City.nkd", kTile).hit);  // maybe another file: its own folder
  EXPECT_FALSE(Find(cache, "x.nkd.old", kTile).hit);
  // A name that would lead out of the cache folder is never cached.
  Add(cache, "../escape.nkd", kTile, MakeBody(kTile, 1, 4));
  EXPECT_FALSE(Find(cache, "../escape.nkd", kTile).hit);
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(m_tmp.Path().parent_path()))
    entries += e.path().filename().string().find("escape") != std::string::npos;
  EXPECT_EQ(entries, 0u);
}

// A cache written before the stamps were part of the file names, and when "demo/city.nkd" and
// "demo/city.nkd.private.nkd" still shared the folder "demo/city": whatever it holds is a miss,
// and the first store removes the file it cannot trust.
TEST_F(TileCache, ACacheOfTheEarlierLayoutIsAMiss) {
  const Bytes wrong = MakeBody(kTile, 9, 32);
  const Bytes index =
      WriteCacheIndex({{3, {{12, {{250, {{kTile.flags, kTile.lastUpdateTime}}}}}}}});
  const char* city = "demo/city.nkd";
  for (const fs::path& folder : {m_tmp / "demo/city", m_tmp / FolderOf(city)}) {
    WriteFile(folder / "cache.dat", index);
    WriteFile(folder / "12/300/3_12_250_0r.b3dm", wrong);
  }
  CNkTileBuffer cache(Folder().c_str());
  EXPECT_FALSE(Find(cache, city, kTile).hit);
  const Bytes built = MakeBody(kTile, 1, 32);
  Add(cache, city, kTile, built);
  EXPECT_EQ(Find(cache, city, kTile).body, built);
  EXPECT_FALSE(fs::exists(m_tmp / FolderOf(city) / "12/300/3_12_250_0r.b3dm"));
  EXPECT_EQ(ReadFile(m_tmp / "demo/city/12/300/3_12_250_0r.b3dm"), wrong);  // not ours: left
}

// Links planted in the cache folder (for a folder on the way or for a file itself), each pointing
// at an outside folder that holds what the cache would find there: no lookup reads it (the
// index-only probe would see an outside index), no store or image writes there.
TEST_F(TileCache, LinksPlantedInTheCacheLeadNowhereOutside) {
  const char* city = "demo/city.nkd";
  const std::string folder = FolderOf(city);
  const Bytes outsideBody = MakeBody(kTile, 7, 64), outsideImage = {'o', 'u', 't'};
  const Bytes outsideIndex =
      WriteCacheIndex({{3, {{12, {{250, {{kTile.flags, kTile.lastUpdateTime}}}}}}}});
  // What each file of the cache would hold if read outside.
  const std::pair<std::string, Bytes> targets[] = {
      {folder + "/cache.dat", outsideIndex},
      {folder + "/" + kTileFile, outsideBody},
      {folder + "/images/ab/cd.ktx2", outsideImage},
  };
  const char* links[] = {
      "demo",       "",        "/12",
      "/12/300",    "/images", "/images/ab",          // folders (after the dataset folder)
      "/cache.dat", kTileFile, "/images/ab/cd.ktx2",  // files
  };
  int n = 0;
  for (const char* link : links) {
    SCOPED_TRACE(link);
    const std::string at = std::string(link) == "demo"
                               ? std::string("demo")
                               : folder + (link[0] == '/' || link[0] == 0 ? "" : "/") + link;
    const fs::path root = m_tmp / ("case" + std::to_string(n)) / "";
    const fs::path outside = m_tmp / ("outside" + std::to_string(n++));
    fs::create_directories(outside);
    bool fileLink = false;
    for (const auto& [target, bytes] : targets) {
      if (target == at) {
        WriteFile(outside / "secret", bytes);
        fileLink = true;
      } else if (target.rfind(at + "/", 0) == 0) {
        WriteFile(outside / target.substr(at.size() + 1), bytes);
      }
    }
    fs::create_directories((root / at).parent_path());
    fs::create_symlink(fileLink ? outside / "secret" : outside, root / at);
    std::map<std::string, Bytes> before;
    for (const auto& e : fs::recursive_directory_iterator(outside))
      if (e.is_regular_file()) before[e.path().string()] = ReadFile(e.path());

    CNkTileBuffer cache(root.string().c_str());
    EXPECT_FALSE(cache.FindItem(city, &kTile, nullptr, nullptr));
    EXPECT_FALSE(Find(cache, city, kTile).hit);
    unsigned char* data = nullptr;
    uint32_t length = 0;
    EXPECT_FALSE(cache.ReadImage(city, "abcd.ktx2", &data, &length));
    const Bytes ours = MakeBody(kTile, 1, 64), ourImage = {'i', 'n'};
    Add(cache, city, kTile, ours);
    cache.WriteImage(city, "abcd.ktx2", ourImage.data(), 2);
    const Lookup after = Find(cache, city, kTile);
    if (after.hit) {
      EXPECT_EQ(after.body, ours);
    }
    if (cache.ReadImage(city, "abcd.ktx2", &data, &length)) {
      EXPECT_EQ(Bytes(data, data + length), ourImage);
      nkFreeMem(data);
    }
    std::map<std::string, Bytes> now;
    for (const auto& e : fs::recursive_directory_iterator(outside))
      if (e.is_regular_file()) now[e.path().string()] = ReadFile(e.path());
    EXPECT_EQ(now, before);
  }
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
  WriteFile(City() / kTileFile, body);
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
  // The index levels alone (the journal of the two stores cut off).
  Bytes good = ReadFile(City() / "cache.dat");
  CacheIndexLayout layout;
  TileCacheIndex parsed;
  ASSERT_TRUE(ReadCacheIndex({good.data(), good.size()}, parsed, &layout));
  good.resize(layout.levelsEnd);
  const fs::path tileFile = City() / kTileFile;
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
  const fs::path tileFile = City() / kTileFile;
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
  EXPECT_EQ(ReadFile(City() / kTileFile), old);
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

// A writer killed inside an append leaves a cut record; the next store cuts it off and appends on
// the record boundary, so every whole record before and the new one are read back.
TEST_F(TileCache, AStoreAfterACutRecordAppendsOnABoundary) {
  const TileCacheKey second{0x040, 7, 3, 12, 251};
  const TileCacheKey third{0x040, 8, 3, 12, 252};
  {
    CNkTileBuffer writer(Folder().c_str());
    Add(writer, kCity, kTile, MakeBody(kTile, 1, 16));
    Add(writer, kCity, second, MakeBody(second, 1, 16));
  }
  Bytes file = ReadFile(City() / "cache.dat");
  const size_t whole = file.size();
  file.insert(file.end(), {0x03, 0, 0, 0, 0x0C, 0, 0});  // the start of a record
  WriteFile(City() / "cache.dat", file);
  CNkTileBuffer cache(Folder().c_str());
  Add(cache, kCity, third, MakeBody(third, 1, 16));
  EXPECT_EQ(ReadFile(City() / "cache.dat").size(), whole + kCacheJournalRecordBytes);
  CNkTileBuffer fresh(Folder().c_str());
  for (const TileCacheKey& key : {kTile, second, third})
    EXPECT_TRUE(fresh.FindItem(kCity, &key, nullptr, nullptr)) << key.tileId;
}

// Stores append; once the journal outgrows the index levels (and at least 64 KiB) the file is
// written whole again, holding everything stored, so loading it stays proportional to the index.
TEST_F(TileCache, TheJournalIsCompactedOnceItOutgrowsTheLevels) {
  constexpr uint32_t kStores = 3200;  // 75 KiB of records
  {
    CNkTileBuffer cache(Folder().c_str());
    for (uint32_t i = 1; i <= kStores; ++i) {
      const TileCacheKey key{0x040, i, 3, 12, i};
      Add(cache, kCity, key, MakeBody(key, 1, 8));
    }
  }
  const Bytes file = ReadFile(City() / "cache.dat");
  TileCacheIndex index;
  CacheIndexLayout layout;
  ASSERT_TRUE(ReadCacheIndex({file.data(), file.size()}, index, &layout));
  EXPECT_LT(layout.records, kStores / 2) << "compacted on the way";
  EXPECT_EQ(index.at(3).at(12).size(), kStores);
  CNkTileBuffer fresh(Folder().c_str());
  for (uint32_t i = 1; i <= kStores; i += 97) {
    const TileCacheKey key{0x040, i, 3, 12, i};
    EXPECT_TRUE(fresh.FindItem(kCity, &key, nullptr, nullptr)) << i;
  }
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
