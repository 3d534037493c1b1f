// Folder and file names of the tile cache.
#include <gtest/gtest.h>

#include <string>

#include "cache/TileCachePaths.h"

namespace nktiles {
namespace {

// The hashes are the first 16 hexadecimal digits of `printf '%s' NAME | sha256sum`.
TEST(TileCachePaths, DatasetFolderNames) {
  struct Case {
    const char* dataSource;
    const char* folder;  // NULL: refused
  };
  const Case cases[] = {
      {"demo/city.nkd", "demo/city~84ff147455ac9dd9"},
      {"demo\\city.nkd", "demo/city~84ff147455ac9dd9"},  // one canonical name
      {"demo//city.nkd/", "demo/city~84ff147455ac9dd9"},
      // Cut at the last ".nkd" only, and the hash of the whole name beside it.
      {"demo/city.nkd.private.nkd", "demo/city.nkd.private~c8f6124e3c40f063"},
      {"Models/City.nkd", "models/city~e42d04c327a75c9c"},  // case: maybe another file
      {"models/city.nkd", "models/city~ffa27ba295c4f1dd"},
      {"Models/City.NKD", "models/city~0902aa3c0a2656c0"},
      {"x.nkd.old", "x.nkd.old~68d581a689fc4e35"},
      {"x.nkd", "x~d95c75b157b92c18"},
      {"plain", "plain~a116c9ed46d62077"},
      {"/srv/d/a.nkd", "srv/d/a~207ffb88962cf932"},  // an absolute name stays inside
      {"pkg.nkx/Layer/中文.nkd", "pkg.nkx/layer/中文~873f7a754beec0b5"},
      {"", nullptr},
      {"../outside.nkd", nullptr},
      {"a/../../b.nkd", nullptr},
      {"a\\..\\b", nullptr},
      {"./a.nkd", nullptr},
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
    const char* folder;
  };
  const Case cases[] = {
      {{0x1C0, 1, 3, 12, 250}, "D/12/300/3_12_250_0r_ver1.b3dm", "D/12/300"},
      {{0x1E1, 0xab, 3, 12, 250}, "D/12/300/3_12_250_1r_verab.i3dm", "D/12/300"},
      {{0x1D2, 0x5f1a2b3c, 3, 12, 250}, "D/12/300/3_12_250Er_ver5f1a2b3c.json", "D/12/300"},
      {{0x042, 1, 3, 12, 100}, "D/12/100/3_12_100_ver1.json", "D/12/100"},
      {{0x002, 0, 3, kNoGeoClassId, 101}, "D/subTilesets/3_101m_ver0.json", "D/subTilesets"},
      {{0x103, 0, 3, kNoGeoClassId, 7}, "D/glb/3_7_j.glb", "D/glb"},  // blocks have no stamp
      {{0x040, 0xffffffff, 3, kNoGeoClassId, 0}, "D/-1/100/3_-1_0_0_verffffffff.b3dm", "D/-1/100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    CacheFilePath path;
    ASSERT_TRUE(MakeTileFilePath("D", c.key, path));
    EXPECT_EQ(path.File(), c.file);
    EXPECT_EQ(path.folder, c.folder);
  }
  CacheFilePath path;
  EXPECT_FALSE(MakeTileFilePath("D", {0x004, 1, 3, 12, 250}, path));  // no kind 4
}

TEST(TileCachePaths, FilesAStoreReplaces) {
  const TileCacheKey key{0x1C0, 0x20, 3, 12, 250};  // 3_12_250_0r_ver20.b3dm
  const std::pair<const char*, bool> cases[] = {
      {"3_12_250_0r_ver1f.b3dm", true},   // an older stamp
      {"3_12_250_0r_ver21.b3dm", true},   // or a newer one: the store is the latest word
      {"3_12_250_0r.b3dm", true},         // a cache without stamps in its names
      {"3_12_250_0r_ver20.b3dm", false},  // the file just written
      {"3_12_250_0_ver1f.b3dm", false},   // another variant
      {"3_12_250_0En_ver1f.b3dm", false},
      {"3_12_2500_0r_ver1f.b3dm", false},  // another tile
      {"3_12_250_0r_ver1f.i3dm", false},
      {"3_12_250_0r_verXY.b3dm", false},
      {".nktmp-3_12_250_0r_ver1f.b3dm-1-2", false},
  };
  for (const auto& [name, replaced] : cases)
    EXPECT_EQ(IsReplacedTileFile(name, key), replaced) << name;
  EXPECT_TRUE(IsReplacedTileFile("3_12_250Er_ver1.json", {0x1D2, 2, 3, 12, 250}));
  EXPECT_FALSE(IsReplacedTileFile("3_7_j.glb", {0x103, 0, 3, kNoGeoClassId, 7}));
}

TEST(TileCachePaths, TooLongIsRefusedNotCut) {
  const TileCacheKey key{0x1C0, 1, 3, 12, 250};
  const std::string tail = "/12/300/3_12_250_0r_ver1.b3dm";
  CacheFilePath path;
  EXPECT_TRUE(MakeTileFilePath(std::string(kMaxCachePathBytes - tail.size(), 'd'), key, path));
  EXPECT_EQ(path.File().size(), kMaxCachePathBytes);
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
      EXPECT_EQ(path.File(), c.file);
      EXPECT_EQ(path.folder, std::string(c.file).substr(0, 11));
    }
  }
}

}  // namespace
}  // namespace nktiles
