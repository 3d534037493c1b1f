// Export shims of the JSON objects of the project data store.
#include "nkframe/ExportFrame.h"
#include "nkworkspace/ProjectJson.h"
#include "norka/nk_workspace.h"

using nkframe::Guarded;

namespace {
constexpr char* kNoText = nullptr;
}  // namespace

extern "C" {

NORKA_API char* nkSetPrjJsonA(const char* depot, const char* prjCode, const char* app,
                              const char* szKey, const char* jsonData) {
  return Guarded("nkSetPrjJsonA", kNoText,
                 [&] { return nkworkspace::SetPrjJson(depot, prjCode, app, szKey, jsonData); });
}

NORKA_API char* nkSetPrjJsonByIdA(const char* depot, const char* prjCode, const char* app,
                                  int32_t objId, const char* jsonData) {
  return Guarded("nkSetPrjJsonByIdA", kNoText,
                 [&] { return nkworkspace::SetPrjJsonById(depot, prjCode, app, objId, jsonData); });
}

NORKA_API char* nkGetPrjJsonByKeyA(const char* depot, const char* prjCode, const char* app,
                                   const char* szKey) {
  return Guarded("nkGetPrjJsonByKeyA", kNoText,
                 [&] { return nkworkspace::GetPrjJsonByKey(depot, prjCode, app, szKey); });
}

NORKA_API char* nkGetPrjJsonByIdA(const char* depot, const char* prjCode, const char* app,
                                  int32_t objId) {
  return Guarded("nkGetPrjJsonByIdA", kNoText,
                 [&] { return nkworkspace::GetPrjJsonById(depot, prjCode, app, objId); });
}

NORKA_API char* nkGetPrjAllJsonA(const char* depot, const char* prjCode, const char* app) {
  return Guarded("nkGetPrjAllJsonA", kNoText,
                 [&] { return nkworkspace::GetPrjAllJson(depot, prjCode, app); });
}

NORKA_API char* nkRemovePrjJsonByKeyA(const char* depot, const char* prjCode, const char* app,
                                      const char* szKey) {
  return Guarded("nkRemovePrjJsonByKeyA", kNoText,
                 [&] { return nkworkspace::RemovePrjJsonByKey(depot, prjCode, app, szKey); });
}

NORKA_API char* nkRemovePrjJsonByObjIdA(const char* depot, const char* prjCode, const char* app,
                                        int32_t objId) {
  return Guarded("nkRemovePrjJsonByObjIdA", kNoText,
                 [&] { return nkworkspace::RemovePrjJsonByObjId(depot, prjCode, app, objId); });
}

NORKA_API char* nkRemovePrjAllJsonA(const char* depot, const char* prjCode, const char* app) {
  return Guarded("nkRemovePrjAllJsonA", kNoText,
                 [&] { return nkworkspace::RemovePrjAllJson(depot, prjCode, app); });
}

NORKA_API char* nkDelPrjJsonByKeysA(const char* depot, const char* prjCode, const char* app,
                                    const char* jsonData) {
  return Guarded("nkDelPrjJsonByKeysA", kNoText,
                 [&] { return nkworkspace::DelPrjJsonByKeys(depot, prjCode, app, jsonData); });
}

NORKA_API char* nkDelPrjJsonByObjIdsA(const char* depot, const char* prjCode, const char* app,
                                      const char* jsonData) {
  return Guarded("nkDelPrjJsonByObjIdsA", kNoText,
                 [&] { return nkworkspace::DelPrjJsonByObjIds(depot, prjCode, app, jsonData); });
}

}  // extern "C"
