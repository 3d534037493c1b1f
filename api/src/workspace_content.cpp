// Export shims of the project content calls and the projection files.
#include "nkframe/ExportFrame.h"
#include "nkworkspace/ProjectContent.h"
#include "nkworkspace/Projections.h"
#include "norka/nk_content.h"

using nkframe::AnsiArg;
using nkframe::Guarded;
using nkframe::Utf8Arg;

namespace {
constexpr char* kNoText = nullptr;
}  // namespace

extern "C" {

NORKA_API char* nkProjectHistoryA(const char* depot, const char* project) {
  return Guarded("nkProjectHistoryA", kNoText,
                 [&] { return nkworkspace::ProjectHistoryA(depot, project); });
}

NORKA_API char* nkProjectHistoryW(const NkWChar* depot, const NkWChar* project) {
  return Guarded("nkProjectHistoryW", kNoText,
                 [&] { return nkProjectHistoryA(AnsiArg(depot), AnsiArg(project)); });
}

NORKA_API char* nkAttrGetFieldsA(const char* request) {
  return Guarded("nkAttrGetFieldsA", kNoText, [&] { return nkworkspace::AttrGetFields(request); });
}

NORKA_API char* nkAttrGetFieldsW(const NkWChar* request) {
  return Guarded("nkAttrGetFieldsW", kNoText,
                 [&] { return nkworkspace::AttrGetFields(Utf8Arg(request)); });
}

NORKA_API char* nkCompressDBTexutreA(const char* database, const char* format) {
  return Guarded("nkCompressDBTexutreA", kNoText,
                 [&] { return nkworkspace::CompressDbTexturesA(database, format); });
}

NORKA_API char* nkCompressDBTexutreW(const NkWChar* database, const NkWChar* format) {
  return Guarded("nkCompressDBTexutreW", kNoText,
                 [&] { return nkCompressDBTexutreA(AnsiArg(database), AnsiArg(format)); });
}

NORKA_API char* nkUpdateDescriptionA(const char* database, const char* request) {
  return Guarded("nkUpdateDescriptionA", kNoText,
                 [&] { return nkworkspace::UpdateDescriptionA(database, request); });
}

NORKA_API char* nkUpdateDescriptionW(const NkWChar* database, const NkWChar* request) {
  return Guarded("nkUpdateDescriptionW", kNoText,
                 [&] { return nkUpdateDescriptionA(AnsiArg(database), Utf8Arg(request)); });
}

NORKA_API char* nkCSPrj_Add(const char* folder, const char* request, bool dropUserId) {
  return Guarded("nkCSPrj_Add", kNoText,
                 [&] { return nkworkspace::CsPrjAdd(folder, request, dropUserId); });
}

NORKA_API char* nkCSPrj_Delete(const char* folder, const char* request) {
  return Guarded("nkCSPrj_Delete", kNoText,
                 [&] { return nkworkspace::CsPrjDelete(folder, request); });
}

NORKA_API char* nkCSPrj_List(const char* folder) {
  return Guarded("nkCSPrj_List", kNoText, [&] { return nkworkspace::CsPrjList(folder); });
}

NORKA_API char* nkCSPrj_Get(const char* folder, const char* request) {
  return Guarded("nkCSPrj_Get", kNoText, [&] { return nkworkspace::CsPrjGet(folder, request); });
}

NORKA_API char* nkCSPrj_GetAll(const char* folder) {
  return Guarded("nkCSPrj_GetAll", kNoText, [&] { return nkworkspace::CsPrjGetAll(folder); });
}

NORKA_API char* nkCSPrj_SetDef(const char* folder, const char* request) {
  return Guarded("nkCSPrj_SetDef", kNoText,
                 [&] { return nkworkspace::CsPrjSetDef(folder, request); });
}

NORKA_API char* nkCSPrj_GetDef(const char* folder, const char* subfolder, bool useFolderDef) {
  return Guarded("nkCSPrj_GetDef", kNoText,
                 [&] { return nkworkspace::CsPrjGetDef(folder, subfolder, useFolderDef); });
}

NORKA_API char* nkCSPrj_GetCurPrjUse(const char* sharedFolder, const char* projectFolder,
                                     const char* subfolder, const char* depot,
                                     const char* project) {
  return Guarded("nkCSPrj_GetCurPrjUse", kNoText, [&] {
    return nkworkspace::CsPrjGetCurPrjUse(sharedFolder, projectFolder, subfolder, depot, project);
  });
}

}  // extern "C"
