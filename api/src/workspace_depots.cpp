// Export shims of the depot paths and the project lists, screenshots and layer lists.
#include "ExportShim.h"
#include "nkworkspace/DepotPaths.h"
#include "nkworkspace/ProjectLists.h"
#include "norka/nk_workspace.h"

using namespace nkapi;

extern "C" {

// Passes C calls for depot paths, project lists, layer lists and screenshots on to nkworkspace,
// with kNoText as Shim's fallback. Where both text forms exist, one holds the real call and the
// other converts and delegates. That is usually the ANSI form, but for nkGetPrjList it is the wide
// one.
NORKA_API char* nkGetDepotPrjPath(const char* depot, const char* prj) {
  return Shim("nkGetDepotPrjPath", kNoText,
              [&] { return nkworkspace::GetDepotPrjPath(depot, prj); });
}

NORKA_API char* nkGetDepotPathA(const char* depot) {
  return Shim("nkGetDepotPathA", kNoText, [&] { return nkworkspace::GetDepotPathA(depot); });
}

NORKA_API char* nkGetDepotDefA(const char* depot) {
  return Shim("nkGetDepotDefA", kNoText, [&] { return nkworkspace::GetDepotDefA(depot); });
}

NORKA_API char* nkGetCachePathA(void) {
  // Nothing is captured because the call has no parameters.
  return Shim("nkGetCachePathA", kNoText, [] { return nkworkspace::GetCachePathA(); });
}

NORKA_API char* nkGetPrjListW(const NkWChar* folder) {
  return Shim("nkGetPrjListW", kNoText, [&] { return nkworkspace::GetPrjListW(folder); });
}

NORKA_API char* nkGetPrjListA(const char* folder) {
  // Conversion runs from ANSI to wide here, the reverse of the other pairs, because GetPrjListW
  // takes the folder as wide text. A change to the listing belongs in nkGetPrjListW, and both
  // forms then follow it.
  return Shim("nkGetPrjListA", kNoText, [&] { return nkGetPrjListW(WideFromAnsi(folder)); });
}

NORKA_API char* nkPrjListA(const char* depot, const char* urlPrefix) {
  return Shim("nkPrjListA", kNoText, [&] { return nkworkspace::PrjListA(depot, urlPrefix); });
}

NORKA_API char* nkPrjListW(const NkWChar* depot, const NkWChar* urlPrefix) {
  return Shim("nkPrjListW", kNoText,
              [&] { return nkPrjListA(AnsiArg(depot), AnsiArg(urlPrefix)); });
}

NORKA_API char* nkPrjLayerA(const char* depot, const char* prj) {
  return Shim("nkPrjLayerA", kNoText, [&] { return nkworkspace::PrjLayerA(depot, prj); });
}

NORKA_API char* nkPrjLayerW(const NkWChar* depot, const NkWChar* prj) {
  return Shim("nkPrjLayerW", kNoText, [&] { return nkPrjLayerA(AnsiArg(depot), AnsiArg(prj)); });
}

NORKA_API char* nkPrjImageA(const char* depot, const char* file, int* len) {
  // The picture's length goes out through len, which is handed on as received.
  return Shim("nkPrjImageA", kNoText, [&] { return nkworkspace::PrjImageA(depot, file, len); });
}

NORKA_API char* nkPrjImageW(const NkWChar* depot, const NkWChar* file, int* len) {
  // Only the texts are converted; len is the caller's own pointer, so the inner call writes
  // directly to the caller's variable.
  return Shim("nkPrjImageW", kNoText,
              [&] { return nkPrjImageA(AnsiArg(depot), AnsiArg(file), len); });
}

}  // extern "C"
