// The objects one tile request holds while it runs: the calling thread's pooled connection, the
// dataset and the set of tilesets of the request, each released when the request ends. Also the
// small pieces every tile export shares: the tick clock of the throughput record, whether the
// disk cache is in use, and the error handles made from failed objects.
#pragma once
#include <cstdint>

#include "nkcore/dataset.h"
#include "nkcore/dbdatasource.h"
#include "nkcore/pool.h"
#include "nkcore/tileset.h"
#include "nkfcu/NkRef.h"
#include "nkfcu/NkTypes.h"
#include "nkframe/ErrorOut.h"

namespace nktiles {

// A read transaction of the request's connection, ended by End or at the latest with the request.
class RequestRead {
 public:
  RequestRead() = default;
  explicit RequestRead(CNkRef<CNkDBDataSource> ds) : m_ds(std::move(ds)) {}
  RequestRead(RequestRead&&) = default;
  RequestRead& operator=(RequestRead&& o) noexcept {
    if (this != &o) {
      End();
      m_ds = std::move(o.m_ds);
    }
    return *this;
  }
  ~RequestRead() { End(); }
  void End();

 private:
  CNkRef<CNkDBDataSource> m_ds;
};

struct RequestSet {
  CNkRef<CNkThreadDBDataSource> connection;
  CNkRef<CNkDataset> dataset;
  CNkRef<CNkSetOfTileset> set;
  bool readOnly = false;  // the connection is held but its data source has no sets
  RequestRead read;       // last: ends before the connection goes back
};

// Opens set setId of the data source on the calling thread's connection: the connection's
// buffer of open sets first, the dataset otherwise; the set goes (back) into the buffer. Without
// a set, *outError holds why, except for a read-only data source (readOnly set, connection held),
// which each export refuses with its own error.
// With keepReading, the set's lookup and what the caller reads next share one read transaction
// until request.read.End(): a cache hit then takes the read lock once.
RequestSet OpenSetOfTilesetForRequest(const char* dataSource, uint32_t setId,
                                      NkErrorHandle* outError, bool keepReading = false);

// True when the registry names a cache folder (read once, at the first tile request).
bool TileCacheInUse();

// Milliseconds since `start` on the 32-bit tick clock (wraps like it).
uint32_t ElapsedSince(uint32_t start);
uint32_t TickNow();

}  // namespace nktiles
