// The in-memory index of one data source's cache folder and its file "cache.dat".
//
// "cache.dat" (every number a little-endian u32; written as version 2, read as 1 or 2):
//   header    magic 0x11223344, version
//   level 1   count; per set of tilesets, ascending: sotId, level-2 block; end mark 0xFFFFFFFF
//   level 2   count; per class, ascending: geoClassId, level-3 block; end mark 0xEEEEEEEE
//   level 3   count; per tile, ascending: tileId, stamp count n (at most 100), n stamps;
//             end mark 0xDDDDDDDD
//   stamp     version 2: flags, lastUpdateTime; version 1: one skipped u32, flags, lastUpdateTime
// Ids are ordered as signed 32-bit numbers (so a class of 0xFFFFFFFF comes first). Counts are
// signed; zero or less means no entries. A key that stands twice in a level replaces the earlier
// one; bytes after the level-1 end mark are ignored.
#pragma once
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace nktiles {

struct CachedTileStamp {
  uint32_t flags;
  uint32_t lastUpdateTime;
  bool operator==(const CachedTileStamp&) const = default;
};
// At most one stamp per flags value, in the order of first addition.
using TileStampList = std::vector<CachedTileStamp>;
using TileLevelIndex = std::map<int32_t, TileStampList>;    // tileId
using ClassLevelIndex = std::map<int32_t, TileLevelIndex>;  // geoClassId
using TileCacheIndex = std::map<int32_t, ClassLevelIndex>;  // sotId

constexpr uint32_t kCacheIndexMagic = 0x11223344u;
constexpr uint32_t kCacheIndexVersion = 2;
constexpr uint32_t kMaxStampsPerTile = 100;

// The whole file, version 2.
std::vector<uint8_t> WriteCacheIndex(const TileCacheIndex& index);
// Parses a whole file into `out` (cleared first). False, with `out` empty, when the file is
// shorter than 8 bytes, has another magic or version, ends inside an entry, holds a key equal to
// its level's end mark, a stamp count above 100 or a wrong end mark.
bool ReadCacheIndex(std::span<const uint8_t> file, TileCacheIndex& out);

}  // namespace nktiles
