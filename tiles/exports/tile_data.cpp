// The body of one tile: b3dm, or i3dm for an instanced tile. Bodies are cached under the tile's
// last-update time and own geo class; a request with a texture folder, or below
// kFeatureTableLevel (whose bodies carry no feature table), is built every time and never stored.
#include "b3dm/B3dmBody.h"
#include "cache/CNkTileBuffer.h"
#include "exports/RequestSet.h"
#include "nktiles/TileExports.h"
#include "statistics/CStatisticsTable.h"
#include "variants/TileVariant.h"

namespace nktiles {
namespace {

// The cached body of the key, counted as a cache answer; NULL on a miss.
char* FindCachedBody(const char* dataSource, const TileCacheKey& key, uint32_t start,
                     uint32_t* outLen) {
  unsigned char* bytes = nullptr;
  uint32_t length = 0;
  if (!CNkTileBuffer::GetInstance()->FindItem(dataSource, &key, &bytes, &length)) return nullptr;
  *outLen = length;
  StatisticsGetData(*outLen, ElapsedSince(start), true);
  return reinterpret_cast<char*>(bytes);
}

}  // namespace

char* GetTileDataEx(const char* dataSource, uint32_t setId, uint32_t classId, uint32_t tileId,
                    int level, int version, bool draco, bool embed, bool compiled,
                    const char* textureFolder, uint32_t* outLen, uint32_t* outIsSimply,
                    NkErrorHandle* outError) {
  (void)classId;  // the tile's own class keys the cache: a client cannot multiply the entries
  *outLen = 0;
  RequestSet request = OpenSetOfTilesetForRequest(dataSource, setId, outError, true);
  if (!request.set) {
    if (request.readOnly)
      nkframe::StoreNewError(outError, 12, u"ReadOnly DataSource Unsupport fun nkGetTileData");
    return nullptr;
  }
  const uint32_t start = TickNow();
  CNkRef<CNkTilesetTable> table(request.set->TilesetTable());
  if (!table) {
    nkframe::StoreObjectError(outError, request.set.get());
    return nullptr;
  }
  const bool gltf2 = version == static_cast<int>(kGltf2VersionCode);
  const TileVariant variant{gltf2, gltf2 && draco, !compiled};
  const bool cached = textureFolder == nullptr && level >= kFeatureTableLevel && TileCacheInUse();
  // A tile read before at the database's current data version: its row is not read again.
  CNkTileStamp stamp{};
  // The read goes on: a miss builds under it.
  if (cached && table->FindTileStamp(tileId, &stamp)) {
    if (outIsSimply != nullptr) *outIsSimply = stamp.isSimply ? 1 : 0;
    const TileCacheKey key =
        TileBodyCacheKey(stamp.isInstanced, variant, embed, stamp.isSimply, stamp.lastUpdateTime,
                         setId, stamp.geoClassId, tileId);
    if (char* body = FindCachedBody(dataSource, key, start, outLen)) return body;
  }
  CNkRef<CNkTile> tile(table->GetRow(tileId));
  if (!tile) {
    nkframe::StoreObjectError(outError, table.get());
    return nullptr;
  }
  if (outIsSimply != nullptr) *outIsSimply = tile->GetIsSimply() ? 1 : 0;
  const TileCacheKey key =
      TileBodyCacheKey(tile->GetIsInstancedTile(), variant, embed, tile->GetIsSimply(),
                       tile->GetLastUpdateTime(), setId, tile->GetGeoClassId(), tileId);
  if (cached)
    if (char* body = FindCachedBody(dataSource, key, start, outLen)) return body;
  // The build only reads: its rows, class, frame and materials under the same read transaction
  // (one read lock, one state of the file), ended before the store.
  uint8_t* body = BuildB3dmTile(tile.release(), level, static_cast<uint32_t>(version), draco, embed,
                                compiled, textureFolder, outLen, outError);
  request.read.End();
  if (body != nullptr && cached)
    CNkTileBuffer::GetInstance()->AddItem(dataSource, &key, body, *outLen);
  StatisticsGetData(*outLen, ElapsedSince(start), false);
  return reinterpret_cast<char*>(body);
}

}  // namespace nktiles
