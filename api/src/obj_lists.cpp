// Export shims of the object lists of layers and of the query configurations.
#include "ExportShim.h"
#include "nkquery/ObjLists.h"
#include "nkquery/QueryConfigs.h"
#include "norka/nk_obj_lists.h"

using namespace nkapi;

extern "C" {

// Updates and reads object lists of layers, and adds and reads query configurations, through
// nkquery. Each W form converts its wide text with AnsiArg and calls its A form. The two halves
// report differently: an object list read sets a found flag, while the configuration calls give a
// length in outLen.
NORKA_API char* nkObjList_UpdateA(const char* layers, const char* folder, const char* name) {
  return Shim("nkObjList_UpdateA", kNoText,
              [&] { return nkquery::ObjListUpdate(layers, folder, name); });
}

NORKA_API char* nkObjList_UpdateW(const char* layers, const NkWChar* folder, const NkWChar* name) {
  // layers is char in both forms and is passed on as it came; folder and name alone are converted.
  return Shim("nkObjList_UpdateW", kNoText,
              [&] { return nkObjList_UpdateA(layers, AnsiArg(folder), AnsiArg(name)); });
}

NORKA_API char* nkObjList_GetA(const char* folder, const char* name, bool* found) {
  return Shim("nkObjList_GetA", kNoText, Cleared(found),
              [&] { return nkquery::ObjListGet(folder, name, found); });
}

NORKA_API char* nkObjList_GetW(const NkWChar* folder, const NkWChar* name, bool* found) {
  // Cleared(found) runs here before the conversions, and once more in the A form.
  return Shim("nkObjList_GetW", kNoText, Cleared(found),
              [&] { return nkObjList_GetA(AnsiArg(folder), AnsiArg(name), found); });
}

NORKA_API char* nkQueryConfigAddA(const char* folder, const char* document, uint32_t* outLen) {
  return Shim("nkQueryConfigAddA", kNoText, Required(outLen) && Zeroed(outLen),
              [&] { return nkquery::QueryConfigAdd(folder, document, outLen); });
}

NORKA_API char* nkQueryConfigAddW(const NkWChar* folder, const char* document, uint32_t* outLen) {
  // No outLen condition is needed here, since the A form applies it; by then folder has already
  // been converted.
  return Shim("nkQueryConfigAddW", kNoText,
              [&] { return nkQueryConfigAddA(AnsiArg(folder), document, outLen); });
}

NORKA_API char* nkQueryConfigGetA(const char* folder, const char* name, uint32_t* outLen) {
  return Shim("nkQueryConfigGetA", kNoText, Required(outLen) && Zeroed(outLen),
              [&] { return nkquery::QueryConfigGet(folder, name, outLen); });
}

NORKA_API char* nkQueryConfigGetW(const NkWChar* folder, const NkWChar* name, uint32_t* outLen) {
  return Shim("nkQueryConfigGetW", kNoText,
              [&] { return nkQueryConfigGetA(AnsiArg(folder), AnsiArg(name), outLen); });
}

}  // extern "C"
