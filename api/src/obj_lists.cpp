// Export shims of the object lists of layers and of the query configurations.
#include "nkframe/ExportFrame.h"
#include "nkquery/ObjLists.h"
#include "nkquery/QueryConfigs.h"
#include "norka/nk_obj_lists.h"

using nkframe::AnsiArg;
using nkframe::Guarded;

namespace {
constexpr char* kNoText = nullptr;
}  // namespace

extern "C" {

NORKA_API char* nkObjList_UpdateA(const char* layers, const char* folder, const char* name) {
  return Guarded("nkObjList_UpdateA", kNoText,
                 [&] { return nkquery::ObjListUpdate(layers, folder, name); });
}

NORKA_API char* nkObjList_UpdateW(const char* layers, const NkWChar* folder, const NkWChar* name) {
  return Guarded("nkObjList_UpdateW", kNoText,
                 [&] { return nkObjList_UpdateA(layers, AnsiArg(folder), AnsiArg(name)); });
}

NORKA_API char* nkObjList_GetA(const char* folder, const char* name, bool* found) {
  if (found != nullptr) *found = false;
  return Guarded("nkObjList_GetA", kNoText,
                 [&] { return nkquery::ObjListGet(folder, name, found); });
}

NORKA_API char* nkObjList_GetW(const NkWChar* folder, const NkWChar* name, bool* found) {
  if (found != nullptr) *found = false;
  return Guarded("nkObjList_GetW", kNoText,
                 [&] { return nkObjList_GetA(AnsiArg(folder), AnsiArg(name), found); });
}

NORKA_API char* nkQueryConfigAddA(const char* folder, const char* document, uint32_t* outLen) {
  if (outLen == nullptr) return nullptr;
  *outLen = 0;
  return Guarded("nkQueryConfigAddA", kNoText,
                 [&] { return nkquery::QueryConfigAdd(folder, document, outLen); });
}

NORKA_API char* nkQueryConfigAddW(const NkWChar* folder, const char* document, uint32_t* outLen) {
  return Guarded("nkQueryConfigAddW", kNoText,
                 [&] { return nkQueryConfigAddA(AnsiArg(folder), document, outLen); });
}

NORKA_API char* nkQueryConfigGetA(const char* folder, const char* name, uint32_t* outLen) {
  if (outLen == nullptr) return nullptr;
  *outLen = 0;
  return Guarded("nkQueryConfigGetA", kNoText,
                 [&] { return nkquery::QueryConfigGet(folder, name, outLen); });
}

NORKA_API char* nkQueryConfigGetW(const NkWChar* folder, const NkWChar* name, uint32_t* outLen) {
  return Guarded("nkQueryConfigGetW", kNoText,
                 [&] { return nkQueryConfigGetA(AnsiArg(folder), AnsiArg(name), outLen); });
}

}  // extern "C"
