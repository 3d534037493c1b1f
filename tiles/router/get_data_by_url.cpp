// The URL export's routing: the thread's connection, the split at '?', read-only data sources
// answered from their store, writable ones through the tile grammar, and the MIME object of the
// answer. The guard around it writes the exception log.
#include "exports/RequestSet.h"
#include "mime/MimeType.h"
#include "nkcore/pool.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkString.h"
#include "nkfcu/NkStringUtils.h"
#include "nktiles/MimeObject.h"
#include "router/ReadOnlyUrl.h"
#include "router/TileUrlRoute.h"
#include "router/UrlRouter.h"
#include "router/UrlText.h"

namespace nktiles {
namespace {
// Turns a URL of a data source into bytes, a type code and a MIME object. GetDataByURLEx runs
// GetDataByUrl inside the guard; that gets a connection, widens the URL, splits off the query and
// then reads a read-only store or follows the tile grammar. The progress record lives outside the
// guarded body, so the last step written can still be logged after an exception.
constexpr int kShortUrlUnits = 512;
}  // namespace

char* GetDataByUrl(UrlRequestProgress& progress, const char* dataSource, const char* url,
                   uint32_t* outLen, int* outType, CNkObject** outMime, NkErrorHandle* outError) {
  progress.step = UrlStep::kArguments;
  *outLen = 0;
  *outMime = nullptr;
  if (outError != nullptr) *outError = 0;
  if (dataSource == nullptr || url == nullptr) {
    nkframe::StoreNewError(outError, 6, u"url 参数无效");
    return nullptr;
  }
  progress.step = UrlStep::kAskingPool;
  CNkRef<CNkThreadDBDataSource> connection(
      CConnectionPool::CreateInstance(true)->GetConnection(dataSource, outError));
  if (!connection) {
    progress.step = UrlStep::kNoConnection;
    return nullptr;
  }
  // A tile URL fits the stack: a cache hit allocates nothing for its text.
  NkWChar shortUrl[kShortUrlUnits];
  // Declared at this level because wideUrl, and the parts cut from it, only view the text held
  // here or in shortUrl.
  std::u16string longUrl;
  std::u16string_view wideUrl;
  if (const int units = NkStringUtils::Ansi2Unicode(url, shortUrl, kShortUrlUnits); units > 0) {
    // The count includes the closing NUL: "a/1_2.json" is counted as 11 and viewed as 10
    // characters. A count of zero or less takes the heap copy instead.
    wideUrl = std::u16string_view(shortUrl, static_cast<size_t>(units - 1));
  } else {
    longUrl = NkStringUtils::FromAnsi(url);
    wideUrl = longUrl;
  }
  const UrlParts parts = SplitUrlQuery(wideUrl);
  // A copy, since the read-only branch replaces it with the extension its answer names.
  std::u16string ext(GetFileExtension(parts.path));

  progress.step = UrlStep::kReadOnlyTest;
  CNkRef<CNkDBDataSource> ds(connection->DS());
  char* answer = nullptr;
  bool withMime = true;
  if (ds->IsReadOnlyDataSource()) {
    progress.step = UrlStep::kReadOnlyData;
    *outType = kUrlReadOnlyData;
    ReadOnlyAnswer data = GetReadOnlyData(progress, dataSource, ds.get(), parts.path, parts.query,
                                          ext, outLen, outError);
    answer = data.bytes;
    ext = std::move(data.ext);
    withMime = data.withMime;
  } else {
    progress.step = UrlStep::kTileGrammar;
    int type = -1;
    answer = DispatchTileUrl(dataSource, parts.path, outLen, &type, outError);
    // Without an answer *outType keeps the caller's value here, while the read-only branch writes
    // it before reading.
    if (answer != nullptr) *outType = type;
    progress.step = UrlStep::kTileGrammarDone;
  }
  // A null answer or a JSONP one leaves *outMime at the null stored on entry.
  if (answer != nullptr && withMime) {
    progress.step = UrlStep::kAnswered;
    progress.step = UrlStep::kMakingMime;
    *outMime = MakeMimeObject(ext);
    progress.step = UrlStep::kMimeMade;
  }
  return answer;
}

char* GetDataByURLEx(const char* dataSource, const char* url, uint32_t* outLen, int* outType,
                     CNkObject** outMime, NkErrorHandle* outError) {
  UrlRequestProgress progress{dataSource, url, UrlStep::kStarted};
  return GuardUrlRequest(progress, [&] {
    return GetDataByUrl(progress, dataSource, url, outLen, outType, outMime, outError);
  });
}

}  // namespace nktiles
