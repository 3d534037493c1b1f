// Cache keys of the tile requests, file-name suffixes and tile buckets.
#include <gtest/gtest.h>

#include "cache/TileCacheKey.h"

namespace nktiles {
namespace {

// Three tables pin how a tile request becomes a cached file: arguments to key, flags to name
// suffix, tile number to bucket. The checks are non-fatal, so a mismatch in one row doesn't hide
// the later ones. The variants below feed only the key builders; the suffix rows spell out their
// flags and so don't depend on those builders.
constexpr TileVariant kGltf1{false, false, false};
constexpr TileVariant kGltf1Raw{false, false, true};
constexpr TileVariant kGltf2{true, false, false};
constexpr TileVariant kDracoRaw{true, true, true};

TEST(TileCacheKey, KeysOfTheTileRequests) {
  struct Case {
    const char* what;
    TileCacheKey key;
    TileCacheKey expect;
  };
  // Flags add up from bits over a kind in the low digit: 0x192 is 0x100 for glTF 2.0, 0x080 for
  // Draco, 0x010 for embedded and 2 for JSON, without the 0x040 of compiled because the variant is
  // raw.
  const Case cases[] = {
      {"tileset JSON, glTF 1.0 compiled",
       TilesetJsonCacheKey(kGltf1, false, 77, 3, 12, 250),
       {0x042, 77, 3, 12, 250}},
      {"tileset JSON embedded, Draco raw",
       TilesetJsonCacheKey(kDracoRaw, true, 77, 3, 12, 250),
       {0x192, 77, 3, 12, 250}},
      {"b3dm glTF 2.0 compiled simplified",
       TileBodyCacheKey(false, kGltf2, false, true, 77, 3, 12, 250),
       {0x160, 77, 3, 12, 250}},
      {"i3dm glTF 1.0 raw embedded",
       TileBodyCacheKey(true, kGltf1Raw, true, false, 77, 3, 12, 9),
       {0x011, 77, 3, 12, 9}},
      {"block glb: no time, no class, never compiled",
       BlockGlbCacheKey(kGltf2, false, 3, 7),
       {0x103, 0, 3, kNoGeoClassId, 7}},
      {"block glb Draco embedded",
       BlockGlbCacheKey(kDracoRaw, true, 3, 7),
       {0x193, 0, 3, kNoGeoClassId, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.key.flags, c.expect.flags);
    EXPECT_EQ(c.key.lastUpdateTime, c.expect.lastUpdateTime);
    EXPECT_EQ(c.key.sotId, c.expect.sotId);
    EXPECT_EQ(c.key.geoClassId, c.expect.geoClassId);
    EXPECT_EQ(c.key.tileId, c.expect.tileId);
  }
}

TEST(TileCacheKey, FileSuffix) {
  struct Case {
    uint32_t flags;
    const char* suffix;
  };
  // Bit 0x010 puts an "E" before the letter chosen by 0x040, 0x080 and 0x100, so 0x1D2 gives "Er".
  // Bit 0x020 adds nothing: 0x020 and 0x000 both give "m".
  const Case cases[] = {
      {0x040, ""},   {0x000, "m"}, {0x0C0, ""},   {0x080, "m"},  // glTF 1.0 ignores Draco
      {0x140, "n"},  {0x100, "j"}, {0x1C0, "r"},  {0x180, "k"},  {0x050, "E"},
      {0x1D2, "Er"}, {0x020, "m"}, {0x103, "_j"}, {0x183, "_k"}, {0x193, "_Ek"},
      {0x003, "_m"}, {0x043, ""},  // a block without a suffix gets no "_"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(MakeTileFileSuffix(TileCacheKey{c.flags, 0, 0, 0, 0}), c.suffix);
  }
}

TEST(TileCacheKey, Buckets) {
  struct Case {
    uint32_t tile;
    int32_t bucket;
  };
  // A positive tile goes to the bucket named by its upper end: 250 gives (249 / 100 + 1) * 100 =
  // 300, while 200 stays in 200.
  const Case cases[] = {{1, 100},           {100, 100}, {101, 200}, {0, 100},
                        {200, 200},         {201, 300}, {250, 300}, {2147483600, 2147483600},
                        {0xFFFFFFFFu, 100},  // -1: (-2 / 100 + 1) * 100 truncates toward zero
                        {0xFFFFFF9Bu, 0}};   // -101
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tile);
    EXPECT_EQ(TileBucket(c.tile), c.bucket);
  }
  (void)TileBucket(0x80000000u);  // the ends of the range are defined (ubsan run)
  (void)TileBucket(0x7FFFFFFFu);
}

}  // namespace
}  // namespace nktiles
