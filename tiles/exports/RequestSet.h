// The objects one tile request holds while it runs: the calling thread's pooled connection, the
// dataset and the set of tilesets of the request, each released when the request ends. Also the
// small pieces every tile export shares: the tick clock of the throughput record, whether the
// disk cache is in use, and the error handles made from failed objects.
#pragma once
#include <cstdint>

#include "handles/HeldRef.h"
#include "nkcore/dataset.h"
#include "nkcore/pool.h"
#include "nkcore/tileset.h"
#include "nkfcu/NkTypes.h"

namespace nktiles {

struct RequestSet {
  HeldRef<CNkThreadDBDataSource> connection;
  HeldRef<CNkDataset> dataset;
  HeldRef<CNkSetOfTileset> set;
  bool readOnly = false;  // the connection is held but its data source has no sets
};

// Opens set setId of the data source on the calling thread's connection: the connection's
// buffer of open sets first, the dataset otherwise; the set goes (back) into the buffer. Without
// a set, *outError holds why, except for a read-only data source (readOnly set, connection held),
// which each export refuses with its own error.
RequestSet OpenSetOfTilesetForRequest(const char* dataSource, uint32_t setId,
                                      NkErrorHandle* outError);

// Stores the error of a failed object (its own code and text, after `text` when given).
void StoreErrorFrom(const CNkObject* failed, NkErrorHandle* outError,
                    const NkWChar* text = nullptr);
void StoreNewError(int code, const NkWChar* text, NkErrorHandle* outError);

// True when the registry names a cache folder (read once, at the first tile request).
bool TileCacheInUse();

// Milliseconds since `start` on the 32-bit tick clock (wraps like it).
uint32_t ElapsedSince(uint32_t start);
uint32_t TickNow();

}  // namespace nktiles
