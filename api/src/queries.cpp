// Export shims of the queries by attribute, of extents and of the multi-data-source search.
#include "nkquery/Queries.h"
#include "ExportShim.h"
#include "nkquery/Search.h"
#include "norka/nk_queries.h"

using namespace nkapi;

extern "C" {

// Forwards queries by attribute, extent queries and the search to nkquery. The first two name one
// data source and return a length in outLen; the search takes a request alone and has no length
// output. The W forms convert and then call the A forms.
NORKA_API char* nkQueryByAttrA(const char* dataSource, const char* request, uint32_t* outLen) {
  return Shim("nkQueryByAttrA", kNoText, Required(outLen) && Zeroed(outLen),
              [&] { return nkquery::QueryByAttr(dataSource, request, outLen); });
}

NORKA_API char* nkQueryByAttrW(const NkWChar* dataSource, const char* request, uint32_t* outLen) {
  // request is char here too and passes unconverted; just the data source is wide.
  return Shim("nkQueryByAttrW", kNoText,
              [&] { return nkQueryByAttrA(AnsiArg(dataSource), request, outLen); });
}

NORKA_API char* nkQueryGetExtentA(const char* dataSource, const char* request, uint32_t* outLen) {
  return Shim("nkQueryGetExtentA", kNoText, Required(outLen) && Zeroed(outLen),
              [&] { return nkquery::QueryGetExtent(dataSource, request, outLen); });
}

NORKA_API char* nkQueryGetExtentW(const NkWChar* dataSource, const char* request,
                                  uint32_t* outLen) {
  return Shim("nkQueryGetExtentW", kNoText,
              [&] { return nkQueryGetExtentA(AnsiArg(dataSource), request, outLen); });
}

NORKA_API char* nkQuerySearchA(const char* request) {
  return Shim("nkQuerySearchA", kNoText, [&] { return nkquery::QuerySearch(request); });
}

NORKA_API char* nkQuerySearchW(const NkWChar* request) {
  // Here the request itself is wide, and it is converted to UTF-8, not to ANSI text.
  return Shim("nkQuerySearchW", kNoText, [&] { return nkQuerySearchA(Utf8Arg(request)); });
}

}  // extern "C"
