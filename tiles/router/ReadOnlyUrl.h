// URLs of read-only data sources (tile stores and packages): their stored JSON documents, the
// JSONP form of the document beside the store, and their stored tile data.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "nkcore/dbdatasource.h"
#include "nkfcu/NkTypes.h"

namespace nktiles {

struct UrlRequestProgress;

struct ReadOnlyAnswer {
  char* bytes = nullptr;  // nkFreeMem; NULL with the error in *outError
  std::u16string ext;     // the extension the MIME type is chosen by
  bool withMime = true;   // a JSONP answer carries none
};

// path and query as SplitUrlQuery gives them, ext the path's extension.
ReadOnlyAnswer GetReadOnlyData(UrlRequestProgress& progress, const char* dataSource,
                               CNkDBDataSource* ds, std::u16string_view path,
                               std::u16string_view query, std::u16string_view ext, uint32_t* outLen,
                               NkErrorHandle* outError);

}  // namespace nktiles
