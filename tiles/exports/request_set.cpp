// Opening the set of tilesets of a tile request, and the shared pieces of the tile exports.
#include "cache/CNkTileBuffer.h"
#include "exports/RequestSet.h"
#include "nkcore/dbdatasource.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkos/NkOs.h"

namespace nktiles {

// Opens a set of tilesets for one request and provides its read transaction and timing helpers. A
// connection comes from the pool, then optionally a read begins, then the dataset opens and the
// set is found in the connection's buffer or loaded and added to it. Ending a read clears its data
// source, so a second call does nothing.
void RequestRead::End() {
  if (!m_ds) return;
  m_ds->EndRead();
  m_ds = CNkRef<CNkDBDataSource>();
}

RequestSet OpenSetOfTilesetForRequest(const char* dataSource, uint32_t setId,
                                      NkErrorHandle* outError, bool keepReading) {
  RequestSet request;
  request.connection =
      NkTake(CConnectionPool::CreateInstance(true)->GetConnection(dataSource, outError));
  if (!request.connection) return request;
  CNkRef<CNkDBDataSource> ds(request.connection->DS());
  if (ds->IsReadOnlyDataSource()) {
    request.readOnly = true;
    return request;
  }
  // Begun before the dataset is opened so that the lookup falls under it. If BeginRead fails,
  // request.read stays empty and the request goes on without a shared transaction.
  if (keepReading && ds->BeginRead()) request.read = RequestRead(NkTake(request.connection->DS()));
  request.dataset = NkTake(ds->OpenDataset());
  if (!request.dataset) {
    nkframe::StoreObjectError(outError, ds.get());
    request.read.End();
    request.connection = {};
    return request;
  }
  request.set = NkTake(request.connection->FindSOTFromBuffer(setId));
  if (request.set)
    return request;  // already buffered: storing it again costs a read of the version
  request.set = NkTake(request.dataset->OpenSetOfTilesetById(setId));
  if (!request.set) {
    nkframe::StoreObjectError(outError, request.dataset.get());
    request.dataset = {};
    // The read must end before the connection is given up, since another request may then take
    // that connection.
    request.read.End();
    request.connection = {};
    return request;
  }
  request.connection->Add2SOTBuffer(setId, request.set.get());
  return request;
}

bool TileCacheInUse() {
  return CNkTileBuffer::GetInstance()->CacheFolder() != nullptr;
}

uint32_t TickNow() {
  return nkos::GetTickCount();
}

uint32_t ElapsedSince(uint32_t start) {
  // Unsigned arithmetic survives one wrap: from 0xFFFFFFF0 to 0x10 gives 32 ms.
  return nkos::GetTickCount() - start;
}

}  // namespace nktiles
