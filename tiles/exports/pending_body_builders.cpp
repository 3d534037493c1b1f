// Placeholder body builders (see PendingBodyBuilders.h).
#include "exports/PendingBodyBuilders.h"
#include "exports/RequestSet.h"

namespace nktiles {

// Both builders set a zero length, store error 12 and return NULL, leaving the caller no body to
// cache.
uint8_t* BuildB3dmTile(CNkTile* tile, int, int, bool, bool, bool, const char*, uint32_t* outLen,
                       NkErrorHandle* outError) {
  // GetTileDataEx passes tile.release(), so this reference has to be dropped here.
  HeldRef<CNkTile> held(tile);
  *outLen = 0;
  StoreNewError(12, u"tile bodies are not available", outError);
  return nullptr;
}

// Unlike the tile builder, this releases neither the table nor the row.
uint8_t* BuildBlockGlb(CNkGeoBlockTable*, CNkGeoBlockRow*, int, bool, bool, const char*,
                       uint32_t* outLen, NkErrorHandle* outError) {
  *outLen = 0;
  StoreNewError(12, u"block bodies are not available", outError);
  return nullptr;
}

}  // namespace nktiles
