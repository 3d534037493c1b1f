// The URL export's work: what a URL of a data source names, answered as bytes with a data-type
// code (UrlDataType) and a MIME object, all inside a guard that logs any exception.
#pragma once
#include <cstdint>
#include <string_view>

#include "nkfcu/NkObject.h"
#include "nkfcu/NkTypes.h"
#include "nktiles/DataByUrl.h"

namespace nktiles {

// Where a routing call has got to. The exception log records the step's number, so the numbers
// stay as they are when steps are added.
enum class UrlStep : int {
  kStarted = 0,
  kArguments = 1,
  kAskingPool = 2,
  kNoConnection = 3,
  kReadOnlyTest = 4,
  kReadOnlyData = 5,
  kReadOnlyJson = 6,
  kReadOnlyJsonDone = 7,
  kReadOnlyTileData = 8,
  kReadOnlyDataDone = 9,
  kTileGrammar = 10,
  kTileGrammarDone = 11,
  kAnswered = 12,
  kMakingMime = 13,
  kMimeMade = 14,
};

struct UrlRequestProgress {
  const char* dataSource = nullptr;
  const char* url = nullptr;
  UrlStep step = UrlStep::kStarted;
};

// The routing itself, without the guard.
char* GetDataByUrl(UrlRequestProgress& progress, const char* dataSource, const char* url,
                   uint32_t* outLen, int* outType, CNkObject** outMime, NkErrorHandle* outError);

// Appends the record of an exception to a new file in the install folder's "log" folder: the
// step reached, the data-source name and the URL (query values hidden). Never throws.
void LogUrlException(const UrlRequestProgress& progress) noexcept;

// The guard: runs body, and answers NULL after LogUrlException when anything is thrown.
template <class Body>
char* GuardUrlRequest(UrlRequestProgress& progress, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    LogUrlException(progress);
  }
  return nullptr;
}

// Tile URLs of writable data sources (the grammar of TileUrlRoute.h) answered through the tile
// exports; *type receives the data-type code of the route.
char* DispatchTileUrl(const char* dataSource, std::u16string_view path, uint32_t* outLen, int* type,
                      NkErrorHandle* outError);

// A built-in glb file: "includeGLB/" + fileName in the project folder that the data-source name
// "depot/folders.../database" names (the depot's folder and the folders between).
char* ReadInbuiltGlbFile(const char* dataSource, std::u16string_view fileName, uint32_t* outLen,
                         NkErrorHandle* outError);

}  // namespace nktiles
