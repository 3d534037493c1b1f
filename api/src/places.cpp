// Export shims of the place-name search and the query schemes.
#include "nkquery/Places.h"
#include "ExportShim.h"
#include "norka/nk_places.h"

using namespace nkapi;

extern "C" {

// Forwards the place-name search, the query scheme and its icons to nkquery. The W forms convert
// their text and call the A forms, so the nkquery calls are written once.
NORKA_API char* nkQueryPOIA(const char* queryJson, const char* depot, const char* folder) {
  return Shim("nkQueryPOIA", kNoText, [&] { return nkquery::QueryPOI(queryJson, depot, folder); });
}

NORKA_API char* nkQueryPOIW(const NkWChar* queryJson, const NkWChar* depot, const NkWChar* folder) {
  // The two converters are not interchangeable: the JSON query becomes UTF-8, while depot and
  // folder become ANSI text like the other names here. Swapping them would change the bytes of
  // non-ASCII characters.
  return Shim("nkQueryPOIW", kNoText,
              [&] { return nkQueryPOIA(Utf8Arg(queryJson), AnsiArg(depot), AnsiArg(folder)); });
}

NORKA_API char* nkQuerySchemeGetA(const char* depot, const char* folder) {
  return Shim("nkQuerySchemeGetA", kNoText, [&] { return nkquery::QuerySchemeGet(depot, folder); });
}

NORKA_API char* nkQuerySchemeGetW(const NkWChar* depot, const NkWChar* folder) {
  return Shim("nkQuerySchemeGetW", kNoText,
              [&] { return nkQuerySchemeGetA(AnsiArg(depot), AnsiArg(folder)); });
}

NORKA_API char* nkQuerySchemeIconA(const char* depot, const char* folder, const char* icon,
                                   int* len) {
  // len goes to nkquery without a condition, so setting it is left to QuerySchemeIcon.
  return Shim("nkQuerySchemeIconA", kNoText,
              [&] { return nkquery::QuerySchemeIcon(depot, folder, icon, len); });
}

NORKA_API char* nkQuerySchemeIconW(const NkWChar* depot, const NkWChar* folder, const NkWChar* icon,
                                   int* len) {
  return Shim("nkQuerySchemeIconW", kNoText, [&] {
    return nkQuerySchemeIconA(AnsiArg(depot), AnsiArg(folder), AnsiArg(icon), len);
  });
}

}  // extern "C"
