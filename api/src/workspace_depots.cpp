// Export shims of the depot paths and the project lists, screenshots and layer lists.
#include "nkframe/ExportFrame.h"
#include "nkworkspace/DepotPaths.h"
#include "nkworkspace/ProjectLists.h"
#include "norka/nk_workspace.h"

using nkframe::AnsiArg;
using nkframe::Guarded;
using nkframe::WideFromAnsi;

namespace {
constexpr char* kNoText = nullptr;
}  // namespace

extern "C" {

NORKA_API char* nkGetDepotPrjPath(const char* depot, const char* prj) {
  return Guarded("nkGetDepotPrjPath", kNoText,
                 [&] { return nkworkspace::GetDepotPrjPath(depot, prj); });
}

NORKA_API char* nkGetDepotPathA(const char* depot) {
  return Guarded("nkGetDepotPathA", kNoText, [&] { return nkworkspace::GetDepotPathA(depot); });
}

NORKA_API char* nkGetDepotDefA(const char* depot) {
  return Guarded("nkGetDepotDefA", kNoText, [&] { return nkworkspace::GetDepotDefA(depot); });
}

NORKA_API char* nkGetCachePathA(void) {
  return Guarded("nkGetCachePathA", kNoText, [] { return nkworkspace::GetCachePathA(); });
}

NORKA_API char* nkGetPrjListW(const NkWChar* folder) {
  return Guarded("nkGetPrjListW", kNoText, [&] { return nkworkspace::GetPrjListW(folder); });
}

NORKA_API char* nkGetPrjListA(const char* folder) {
  return Guarded("nkGetPrjListA", kNoText, [&] { return nkGetPrjListW(WideFromAnsi(folder)); });
}

NORKA_API char* nkPrjListA(const char* depot, const char* urlPrefix) {
  return Guarded("nkPrjListA", kNoText, [&] { return nkworkspace::PrjListA(depot, urlPrefix); });
}

NORKA_API char* nkPrjListW(const NkWChar* depot, const NkWChar* urlPrefix) {
  return Guarded("nkPrjListW", kNoText,
                 [&] { return nkPrjListA(AnsiArg(depot), AnsiArg(urlPrefix)); });
}

NORKA_API char* nkPrjLayerA(const char* depot, const char* prj) {
  return Guarded("nkPrjLayerA", kNoText, [&] { return nkworkspace::PrjLayerA(depot, prj); });
}

NORKA_API char* nkPrjLayerW(const NkWChar* depot, const NkWChar* prj) {
  return Guarded("nkPrjLayerW", kNoText, [&] { return nkPrjLayerA(AnsiArg(depot), AnsiArg(prj)); });
}

NORKA_API char* nkPrjImageA(const char* depot, const char* file, int* len) {
  return Guarded("nkPrjImageA", kNoText, [&] { return nkworkspace::PrjImageA(depot, file, len); });
}

NORKA_API char* nkPrjImageW(const NkWChar* depot, const NkWChar* file, int* len) {
  return Guarded("nkPrjImageW", kNoText,
                 [&] { return nkPrjImageA(AnsiArg(depot), AnsiArg(file), len); });
}

}  // extern "C"
