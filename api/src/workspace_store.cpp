// Export shims of the JSON objects of the project data store.
#include "ExportShim.h"
#include "nkworkspace/ProjectJson.h"
#include "norka/nk_workspace.h"

using namespace nkapi;

extern "C" {

// Gives C callers access to JSON objects that are addressed by depot, prjCode and app plus a text
// key or a numeric id. The exports pass their arguments unchanged to nkworkspace through Shim,
// with kNoText as fallback. No state is kept here, and the lambdas use the parameters by reference
// only while the export is running.
NORKA_API char* nkSetPrjJsonA(const char* depot, const char* prjCode, const char* app,
                              const char* szKey, const char* jsonData) {
  // szKey and jsonData have the same type, so a swapped pair compiles and would store the key as
  // the value.
  return Shim("nkSetPrjJsonA", kNoText,
              [&] { return nkworkspace::SetPrjJson(depot, prjCode, app, szKey, jsonData); });
}

NORKA_API char* nkSetPrjJsonByIdA(const char* depot, const char* prjCode, const char* app,
                                  int32_t objId, const char* jsonData) {
  // The object is addressed by its number here, and no key is passed along.
  return Shim("nkSetPrjJsonByIdA", kNoText,
              [&] { return nkworkspace::SetPrjJsonById(depot, prjCode, app, objId, jsonData); });
}

NORKA_API char* nkGetPrjJsonByKeyA(const char* depot, const char* prjCode, const char* app,
                                   const char* szKey) {
  return Shim("nkGetPrjJsonByKeyA", kNoText,
              [&] { return nkworkspace::GetPrjJsonByKey(depot, prjCode, app, szKey); });
}

NORKA_API char* nkGetPrjJsonByIdA(const char* depot, const char* prjCode, const char* app,
                                  int32_t objId) {
  return Shim("nkGetPrjJsonByIdA", kNoText,
              [&] { return nkworkspace::GetPrjJsonById(depot, prjCode, app, objId); });
}

NORKA_API char* nkGetPrjAllJsonA(const char* depot, const char* prjCode, const char* app) {
  // Without key or id, the call covers the whole scope of depot, prjCode and app.
  return Shim("nkGetPrjAllJsonA", kNoText,
              [&] { return nkworkspace::GetPrjAllJson(depot, prjCode, app); });
}

NORKA_API char* nkRemovePrjJsonByKeyA(const char* depot, const char* prjCode, const char* app,
                                      const char* szKey) {
  return Shim("nkRemovePrjJsonByKeyA", kNoText,
              [&] { return nkworkspace::RemovePrjJsonByKey(depot, prjCode, app, szKey); });
}

NORKA_API char* nkRemovePrjJsonByObjIdA(const char* depot, const char* prjCode, const char* app,
                                        int32_t objId) {
  return Shim("nkRemovePrjJsonByObjIdA", kNoText,
              [&] { return nkworkspace::RemovePrjJsonByObjId(depot, prjCode, app, objId); });
}

NORKA_API char* nkRemovePrjAllJsonA(const char* depot, const char* prjCode, const char* app) {
  // Takes the same arguments as nkGetPrjAllJsonA but deletes, so mixing up the two names compiles
  // and loses data.
  return Shim("nkRemovePrjAllJsonA", kNoText,
              [&] { return nkworkspace::RemovePrjAllJson(depot, prjCode, app); });
}

NORKA_API char* nkDelPrjJsonByKeysA(const char* depot, const char* prjCode, const char* app,
                                    const char* jsonData) {
  // jsonData holds the keys to delete, not an object to store; it reaches nkworkspace unparsed.
  return Shim("nkDelPrjJsonByKeysA", kNoText,
              [&] { return nkworkspace::DelPrjJsonByKeys(depot, prjCode, app, jsonData); });
}

NORKA_API char* nkDelPrjJsonByObjIdsA(const char* depot, const char* prjCode, const char* app,
                                      const char* jsonData) {
  // Shares its signature with nkDelPrjJsonByKeysA; only the function called makes the list count
  // as object ids.
  return Shim("nkDelPrjJsonByObjIdsA", kNoText,
              [&] { return nkworkspace::DelPrjJsonByObjIds(depot, prjCode, app, jsonData); });
}

}  // extern "C"
