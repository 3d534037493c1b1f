// Folder and file names of the tile cache.
#include <gtest/gtest.h>

#include <string>

#include "cache/TileCachePaths.h"

namespace nktiles {
namespace {

TEST(TileCachePaths, DatasetFolderNames) {
  struct Case {
    const char* dataSource;
    const char* folder;  // NULL: refused
  };
  const Case cases[] = {
      {"Models/City.nkd", "models/city"},
      {"Models/City.NKD", "models/city"},
      {"models\\city.nkd", "models/city"},
      {"x.nkd.old", "x"},
      {"plain", "plain"},
      {"A.nkdB.nkd", "a"},  // cut at the first ".nkd"
      {"pkg.nkx/Layer/中文.nkd", "pkg.nkx/layer/中文"},
      {"", nullptr},
      {".nkd", nullptr},  // would put the index in the cache folder itself
      {"../outside.nkd", nullptr},
      {"a/../../b.nkd", nullptr},
      {"a\\..\\b", nullptr},
      {"...nkd", nullptr},  // cut to ".."
      {"a..b.nkd", "a..b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dataSource);
    std::string out = "unchanged";
    EXPECT_EQ(MakeTileBufferDatasetName(c.dataSource, out), c.folder != nullptr);
    EXPECT_EQ(out, c.folder ? c.folder : "unchanged");
  }
}

TEST(TileCachePaths, TileFiles) {
  struct Case {
    TileCacheKey key;
    const char* file;
    const char* lastFolder;
  };
  const Case cases[] = {
      {{0x1C0, 1, 3, 12, 250}, "D/12/300/3_12_250_0r.b3dm", "D/12/300"},
      {{0x1E1, 1, 3, 12, 250}, "D/12/300/3_12_250_1r.i3dm", "D/12/300"},
      {{0x1D2, 1, 3, 12, 250}, "D/12/300/3_12_250Er.json", "D/12/300"},
      {{0x042, 1, 3, 12, 100}, "D/12/100/3_12_100.json", "D/12/100"},
      {{0x002, 1, 3, kNoGeoClassId, 101}, "D/subTilesets/3_101m.json", "D/subTilesets"},
      {{0x103, 0, 3, kNoGeoClassId, 7}, "D/glb/3_7_j.glb", "D/glb"},
      {{0x040, 1, 3, kNoGeoClassId, 0}, "D/-1/100/3_-1_0_0.b3dm", "D/-1/100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    CacheFilePath path;
    ASSERT_TRUE(MakeTileFilePath("D", c.key, path));
    EXPECT_EQ(path.file, c.file);
    ASSERT_FALSE(path.folders.empty());
    EXPECT_EQ(path.folders.back(), c.lastFolder);
  }
  CacheFilePath path;
  EXPECT_FALSE(MakeTileFilePath("D", {0x004, 1, 3, 12, 250}, path));  // no kind 4
}

TEST(TileCachePaths, TooLongIsRefusedNotCut) {
  const TileCacheKey key{0x1C0, 1, 3, 12, 250};
  const std::string tail = "/12/300/3_12_250_0r.b3dm";
  CacheFilePath path;
  EXPECT_TRUE(MakeTileFilePath(std::string(kMaxCachePathBytes - tail.size(), 'd'), key, path));
  EXPECT_EQ(path.file.size(), kMaxCachePathBytes);
  EXPECT_FALSE(MakeTileFilePath(std::string(kMaxCachePathBytes - tail.size() + 1, 'd'), key, path));
}

TEST(TileCachePaths, ImageFiles) {
  struct Case {
    const char* name;
    const char* file;  // NULL: refused
  };
  const Case cases[] = {
      {"abcd.ktx2", "D/images/ab/cd.ktx2"},
      {"ab.png", "D/images/ab/.png"},
      {"abc", "D/images/ab/c"},
      {"a.jpg", "D/images/a./jpg"},
      {"ab", nullptr},
      {"a", nullptr},
      {"", nullptr},
      {"..x", nullptr},
      {".ab", nullptr},
      {"ab..", nullptr},
      {"ab.", nullptr},
      {"ab/../../x", nullptr},
      {"ab\\x", nullptr},
      {"ab:x", nullptr},
      {"ab\nx", nullptr},
      {"中文.png", nullptr},  // the first two bytes would split a character
      {"ab中文.png", "D/images/ab/中文.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CacheFilePath path;
    ASSERT_EQ(MakeImagePath("D", c.name, path), c.file != nullptr);
    if (c.file) {
      EXPECT_EQ(path.file, c.file);
      EXPECT_EQ(path.folders.back(), std::string(c.file).substr(0, 11));
    }
  }
}

}  // namespace
}  // namespace nktiles
