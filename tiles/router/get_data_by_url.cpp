// The URL export's routing: the thread's connection, the split at '?', read-only data sources
// answered from their store, writable ones through the tile grammar, and the MIME object of the
// answer. The guard around it writes the exception log.
#include "exports/RequestSet.h"
#include "mime/MimeObject.h"
#include "mime/MimeType.h"
#include "nkcore/pool.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkString.h"
#include "router/ReadOnlyUrl.h"
#include "router/TileUrlRoute.h"
#include "router/UrlRouter.h"
#include "router/UrlText.h"

namespace nktiles {

char* GetDataByUrl(UrlRequestProgress& progress, const char* dataSource, const char* url,
                   uint32_t* outLen, int* outType, CNkObject** outMime, NkErrorHandle* outError) {
  progress.step = 1;
  *outLen = 0;
  *outMime = nullptr;
  if (outError != nullptr) *outError = 0;
  if (dataSource == nullptr || url == nullptr) {
    StoreNewError(6, u"url 参数无效", outError);
    return nullptr;
  }
  progress.step = 2;
  HeldRef<CNkThreadDBDataSource> connection(
      CConnectionPool::CreateInstance(true)->GetConnection(dataSource, outError));
  if (!connection) {
    progress.step = 3;
    return nullptr;
  }
  const CNkString wideUrl = CNkString::FromAnsi(url);
  const UrlParts parts = SplitUrlQuery(wideUrl.str());
  std::u16string ext(GetFileExtension(parts.path));

  progress.step = 4;
  HeldRef<CNkDBDataSource> ds(connection->DS());
  char* answer = nullptr;
  bool withMime = true;
  if (ds->IsReadOnlyDataSource()) {
    progress.step = 5;
    *outType = kUrlReadOnlyData;
    ReadOnlyAnswer data = GetReadOnlyData(progress, dataSource, ds.get(), parts.path, parts.query,
                                          ext, outLen, outError);
    answer = data.bytes;
    ext = std::move(data.ext);
    withMime = data.withMime;
  } else {
    progress.step = 10;
    int type = -1;
    answer = DispatchTileUrl(dataSource, parts.path, outLen, &type, outError);
    if (answer != nullptr) *outType = type;
    progress.step = 11;
  }
  if (answer != nullptr && withMime) {
    progress.step = 12;
    progress.step = 13;
    *outMime = MakeMimeObject(ext);
    progress.step = 14;
  }
  return answer;
}

char* GetDataByURLEx(const char* dataSource, const char* url, uint32_t* outLen, int* outType,
                     CNkObject** outMime, NkErrorHandle* outError) {
  UrlRequestProgress progress{dataSource, url, 0};
  return GuardUrlRequest(progress, [&] {
    return GetDataByUrl(progress, dataSource, url, outLen, outType, outMime, outError);
  });
}

}  // namespace nktiles
