// Cache keys of the tile exports, file-name suffixes and buckets.
#include "cache/TileCacheKey.h"

namespace nktiles {
namespace {
// Packs an export's kind, variant options and ids into one key, and derives the file-name suffix
// and folder number from such values. The key builders share VariantBits, and MakeTileFileSuffix
// reads those bits back, so an option that must give separate files has to be handled in both. The
// compiled bit is dropped for raw models and for blocks, so the suffix gives both the letter of a
// raw variant.
uint32_t VariantBits(const TileVariant& v, bool embed, bool withCompiled) {
  uint32_t bits = 0;
  if (embed) bits |= kTileCacheEmbed;
  if (withCompiled && !v.rawModel) bits |= kTileCacheCompiled;
  if (v.draco) bits |= kTileCacheDraco;
  if (v.gltf2) bits |= kTileCacheGltf2;
  return bits;
}
}  // namespace

TileCacheKey TilesetJsonCacheKey(const TileVariant& variant, bool embed, uint32_t lastUpdateTime,
                                 uint32_t sotId, uint32_t tileGeoClassId, uint32_t tileId) {
  return {kTileCacheTilesetJson | VariantBits(variant, embed, true), lastUpdateTime, sotId,
          tileGeoClassId, tileId};
}

TileCacheKey TileBodyCacheKey(bool instanced, const TileVariant& variant, bool embed,
                              bool simplified, uint32_t lastUpdateTime, uint32_t sotId,
                              uint32_t geoClassId, uint32_t tileId) {
  uint32_t flags =
      (instanced ? kTileCacheI3dm : kTileCacheB3dm) | VariantBits(variant, embed, true);
  if (simplified) flags |= kTileCacheSimplified;
  return {flags, lastUpdateTime, sotId, geoClassId, tileId};
}

TileCacheKey BlockGlbCacheKey(const TileVariant& variant, bool embed, uint32_t sotId,
                              uint32_t blockId) {
  // Stamp 0 and no geo class: a block's key depends on its variant, set and block id alone.
  return {kTileCacheBlockGlb | VariantBits(variant, embed, false), 0, sotId, kNoGeoClassId,
          blockId};
}

std::string MakeTileFileSuffix(const TileCacheKey& key) {
  std::string suffix;
  if (key.flags & kTileCacheEmbed) suffix += 'E';
  suffix +=
      TileVariantLetter((key.flags & kTileCacheGltf2) != 0, (key.flags & kTileCacheDraco) != 0,
                        (key.flags & kTileCacheCompiled) == 0);
  if (TileCacheKind(key) == kTileCacheBlockGlb && !suffix.empty()) suffix.insert(0, 1, '_');
  return suffix;
}

int32_t TileBucket(uint32_t tileId) {
  // In 64 bits, so the ends of the id range cannot overflow; the result wraps like a 32-bit one.
  const int64_t id = static_cast<int32_t>(tileId);
  // Ids 1 to 100 give 100 and 101 gives 200; the division truncates toward zero, so 0 and -1 land
  // in 100 too.
  return static_cast<int32_t>(static_cast<uint32_t>(((id - 1) / 100 + 1) * 100));
}

}  // namespace nktiles
