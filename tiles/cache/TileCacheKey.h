// The key of one cached item: what kind of body, in which variant, of which tile, and how fresh.
// A stored body is found again only under the same flags and the same last-update time.
#pragma once
#include <cstdint>
#include <string>

#include "variants/TileVariant.h"

namespace nktiles {

struct TileCacheKey {
  uint32_t flags = 0;           // kind and variant bits below
  uint32_t lastUpdateTime = 0;  // the tile's last-update time (a document: the stamp of
                                // DocumentStamp.h, which covers its children); 0 for a block glb
  uint32_t sotId = 0;           // set of tilesets
  uint32_t geoClassId = 0;      // kNoGeoClassId where there is none
  uint32_t tileId = 0;          // for a block glb the block id
};

constexpr uint32_t kNoGeoClassId = 0xFFFFFFFFu;

enum TileCacheFlag : uint32_t {
  kTileCacheKindMask = 0x00F,
  kTileCacheB3dm = 0,
  kTileCacheI3dm = 1,
  kTileCacheTilesetJson = 2,
  kTileCacheBlockGlb = 3,
  kTileCacheEmbed = 0x010,
  kTileCacheSimplified = 0x020,
  kTileCacheCompiled = 0x040,  // clear: raw model
  kTileCacheDraco = 0x080,
  kTileCacheGltf2 = 0x100,  // clear: glTF 1.0
};

inline uint32_t TileCacheKind(const TileCacheKey& key) {
  return key.flags & kTileCacheKindMask;
}

// The keys the tile exports make: the tileset JSON of one tile (with the tile's own class),
// a b3dm or i3dm body, and a block glb (no freshness stamp, no class).
TileCacheKey TilesetJsonCacheKey(const TileVariant& variant, bool embed, uint32_t lastUpdateTime,
                                 uint32_t sotId, uint32_t tileGeoClassId, uint32_t tileId);
TileCacheKey TileBodyCacheKey(bool instanced, const TileVariant& variant, bool embed,
                              bool simplified, uint32_t lastUpdateTime, uint32_t sotId,
                              uint32_t geoClassId, uint32_t tileId);
TileCacheKey BlockGlbCacheKey(const TileVariant& variant, bool embed, uint32_t sotId,
                              uint32_t blockId);

// "E" when embedded, then the variant letter; a block glb puts "_" before a suffix that is not
// empty (every block has one, since blocks are never compiled).
std::string MakeTileFileSuffix(const TileCacheKey& key);

// The folder of a tile id: ((id - 1) / 100 + 1) * 100 on signed ids, so tiles 1 to 100 lie in
// 100, 101 to 200 in 200, and tile 0 in 100.
int32_t TileBucket(uint32_t tileId);

}  // namespace nktiles
