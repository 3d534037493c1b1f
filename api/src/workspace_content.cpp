// Export shims of the project content calls and the projection files.
#include "ExportShim.h"
#include "nkworkspace/ProjectContent.h"
#include "nkworkspace/Projections.h"
#include "norka/nk_content.h"

using namespace nkapi;

extern "C" {

// Passes C calls for project history, attribute fields, texture compression, descriptions and the
// nkCSPrj_ group on to nkworkspace. Shim receives the export's name, the fallback kNoText and a
// lambda that does the work. The lambdas capture the parameters by reference, so they have to run
// before the export returns. Most wide forms convert their texts and call the ANSI export, which
// then runs through a Shim of its own.
NORKA_API char* nkProjectHistoryA(const char* depot, const char* project) {
  return Shim("nkProjectHistoryA", kNoText,
              [&] { return nkworkspace::ProjectHistoryA(depot, project); });
}

NORKA_API char* nkProjectHistoryW(const NkWChar* depot, const NkWChar* project) {
  // The converted texts are temporaries that live until the end of the return expression, which
  // covers the whole inner call. Nothing may keep their pointers beyond it.
  return Shim("nkProjectHistoryW", kNoText,
              [&] { return nkProjectHistoryA(AnsiArg(depot), AnsiArg(project)); });
}

NORKA_API char* nkAttrGetFieldsA(const char* request) {
  return Shim("nkAttrGetFieldsA", kNoText, [&] { return nkworkspace::AttrGetFields(request); });
}

NORKA_API char* nkAttrGetFieldsW(const NkWChar* request) {
  // Goes straight to AttrGetFields, which also receives the narrow form's request unchanged. Both
  // routes should therefore deliver UTF-8, so a narrow caller passes UTF-8 here and not ANSI text.
  return Shim("nkAttrGetFieldsW", kNoText,
              [&] { return nkworkspace::AttrGetFields(Utf8Arg(request)); });
}

NORKA_API char* nkCompressDBTexutreA(const char* database, const char* format) {
  return Shim("nkCompressDBTexutreA", kNoText,
              [&] { return nkworkspace::CompressDbTexturesA(database, format); });
}

NORKA_API char* nkCompressDBTexutreW(const NkWChar* database, const NkWChar* format) {
  return Shim("nkCompressDBTexutreW", kNoText,
              [&] { return nkCompressDBTexutreA(AnsiArg(database), AnsiArg(format)); });
}

NORKA_API char* nkUpdateDescriptionA(const char* database, const char* request) {
  return Shim("nkUpdateDescriptionA", kNoText,
              [&] { return nkworkspace::UpdateDescriptionA(database, request); });
}

NORKA_API char* nkUpdateDescriptionW(const NkWChar* database, const NkWChar* request) {
  // The two arguments use different encodings: the database name goes over as ANSI, the request as
  // UTF-8. Converting both the same way would alter non-ASCII text in one of them.
  return Shim("nkUpdateDescriptionW", kNoText,
              [&] { return nkUpdateDescriptionA(AnsiArg(database), Utf8Arg(request)); });
}

NORKA_API char* nkCSPrj_Add(const char* folder, const char* request, bool dropUserId) {
  // The nkCSPrj_ exports have no wide form here; folder and request reach nkworkspace byte for
  // byte as the caller gave them.
  return Shim("nkCSPrj_Add", kNoText,
              [&] { return nkworkspace::CsPrjAdd(folder, request, dropUserId); });
}

NORKA_API char* nkCSPrj_Delete(const char* folder, const char* request) {
  return Shim("nkCSPrj_Delete", kNoText, [&] { return nkworkspace::CsPrjDelete(folder, request); });
}

NORKA_API char* nkCSPrj_List(const char* folder) {
  return Shim("nkCSPrj_List", kNoText, [&] { return nkworkspace::CsPrjList(folder); });
}

NORKA_API char* nkCSPrj_Get(const char* folder, const char* request) {
  return Shim("nkCSPrj_Get", kNoText, [&] { return nkworkspace::CsPrjGet(folder, request); });
}

NORKA_API char* nkCSPrj_GetAll(const char* folder) {
  return Shim("nkCSPrj_GetAll", kNoText, [&] { return nkworkspace::CsPrjGetAll(folder); });
}

NORKA_API char* nkCSPrj_SetDef(const char* folder, const char* request) {
  return Shim("nkCSPrj_SetDef", kNoText, [&] { return nkworkspace::CsPrjSetDef(folder, request); });
}

NORKA_API char* nkCSPrj_GetDef(const char* folder, const char* subfolder, bool useFolderDef) {
  return Shim("nkCSPrj_GetDef", kNoText,
              [&] { return nkworkspace::CsPrjGetDef(folder, subfolder, useFolderDef); });
}

NORKA_API char* nkCSPrj_GetCurPrjUse(const char* sharedFolder, const char* projectFolder,
                                     const char* subfolder, const char* depot,
                                     const char* project) {
  return Shim("nkCSPrj_GetCurPrjUse", kNoText, [&] {
    // Five parameters of the same type follow each other, so the compiler accepts a swapped pair;
    // keep the order equal to that of CsPrjGetCurPrjUse.
    return nkworkspace::CsPrjGetCurPrjUse(sharedFolder, projectFolder, subfolder, depot, project);
  });
}

}  // extern "C"
