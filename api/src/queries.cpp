// Export shims of the queries by attribute, of extents and of the multi-data-source search.
#include "nkquery/Queries.h"
#include "nkframe/ExportFrame.h"
#include "nkquery/Search.h"
#include "norka/nk_queries.h"

using nkframe::AnsiArg;
using nkframe::Guarded;
using nkframe::Utf8Arg;

extern "C" {

NORKA_API char* nkQueryByAttrA(const char* dataSource, const char* request, uint32_t* outLen) {
  if (outLen == nullptr) return nullptr;
  *outLen = 0;
  return Guarded<char*>("nkQueryByAttrA", nullptr,
                        [&] { return nkquery::QueryByAttr(dataSource, request, outLen); });
}

NORKA_API char* nkQueryByAttrW(const NkWChar* dataSource, const char* request, uint32_t* outLen) {
  return Guarded<char*>("nkQueryByAttrW", nullptr,
                        [&] { return nkQueryByAttrA(AnsiArg(dataSource), request, outLen); });
}

NORKA_API char* nkQueryGetExtentA(const char* dataSource, const char* request, uint32_t* outLen) {
  if (outLen == nullptr) return nullptr;
  *outLen = 0;
  return Guarded<char*>("nkQueryGetExtentA", nullptr,
                        [&] { return nkquery::QueryGetExtent(dataSource, request, outLen); });
}

NORKA_API char* nkQueryGetExtentW(const NkWChar* dataSource, const char* request,
                                  uint32_t* outLen) {
  return Guarded<char*>("nkQueryGetExtentW", nullptr,
                        [&] { return nkQueryGetExtentA(AnsiArg(dataSource), request, outLen); });
}

NORKA_API char* nkQuerySearchA(const char* request) {
  return Guarded<char*>("nkQuerySearchA", nullptr, [&] { return nkquery::QuerySearch(request); });
}

NORKA_API char* nkQuerySearchW(const NkWChar* request) {
  return Guarded<char*>("nkQuerySearchW", nullptr,
                        [&] { return nkQuerySearchA(Utf8Arg(request)); });
}

}  // extern "C"
