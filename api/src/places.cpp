// Export shims of the place-name search and the query schemes.
#include "nkquery/Places.h"
#include "nkframe/ExportFrame.h"
#include "norka/nk_places.h"

using nkframe::AnsiArg;
using nkframe::Guarded;
using nkframe::Utf8Arg;

namespace {
constexpr char* kNoText = nullptr;
}  // namespace

extern "C" {

NORKA_API char* nkQueryPOIA(const char* queryJson, const char* depot, const char* folder) {
  return Guarded("nkQueryPOIA", kNoText,
                 [&] { return nkquery::QueryPOI(queryJson, depot, folder); });
}

NORKA_API char* nkQueryPOIW(const NkWChar* queryJson, const NkWChar* depot, const NkWChar* folder) {
  return Guarded("nkQueryPOIW", kNoText,
                 [&] { return nkQueryPOIA(Utf8Arg(queryJson), AnsiArg(depot), AnsiArg(folder)); });
}

NORKA_API char* nkQuerySchemeGetA(const char* depot, const char* folder) {
  return Guarded("nkQuerySchemeGetA", kNoText,
                 [&] { return nkquery::QuerySchemeGet(depot, folder); });
}

NORKA_API char* nkQuerySchemeGetW(const NkWChar* depot, const NkWChar* folder) {
  return Guarded("nkQuerySchemeGetW", kNoText,
                 [&] { return nkQuerySchemeGetA(AnsiArg(depot), AnsiArg(folder)); });
}

NORKA_API char* nkQuerySchemeIconA(const char* depot, const char* folder, const char* icon,
                                   int* len) {
  return Guarded("nkQuerySchemeIconA", kNoText,
                 [&] { return nkquery::QuerySchemeIcon(depot, folder, icon, len); });
}

NORKA_API char* nkQuerySchemeIconW(const NkWChar* depot, const NkWChar* folder, const NkWChar* icon,
                                   int* len) {
  return Guarded("nkQuerySchemeIconW", kNoText, [&] {
    return nkQuerySchemeIconA(AnsiArg(depot), AnsiArg(folder), AnsiArg(icon), len);
  });
}

}  // extern "C"
