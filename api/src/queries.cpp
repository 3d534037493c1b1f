// Export shims of the queries by attribute and of extents.
#include "nkquery/Queries.h"
#include "nkframe/ExportFrame.h"
#include "norka/nk_queries.h"

using nkframe::AnsiArg;
using nkframe::Guarded;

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

}  // extern "C"
