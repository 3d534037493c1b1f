// Export shims of the pictures and files of the project data store and of the upload server.
#include "nkframe/ExportFrame.h"
#include "nkworkspace/ProjectDataFiles.h"
#include "nkworkspace/ProjectImages.h"
#include "nkworkspace/UploadServer.h"
#include "norka/nk_prj_media.h"

using nkframe::Guarded;

namespace {
constexpr char* kNoText = nullptr;
}  // namespace

extern "C" {

NORKA_API char* nkSetPrjImageA(const char* depot, const char* prjCode, const char* app,
                               const char* imageName, const void* data, uint32_t len,
                               int32_t type) {
  return Guarded("nkSetPrjImageA", kNoText, [&] {
    return nkworkspace::SetPrjImage(depot, prjCode, app, imageName, data, len, type);
  });
}

NORKA_API char* nkSetPrjImageByIdA(const char* depot, const char* prjCode, const char* app,
                                   int32_t objId, const void* data, uint32_t len, int32_t type) {
  return Guarded("nkSetPrjImageByIdA", kNoText, [&] {
    return nkworkspace::SetPrjImageById(depot, prjCode, app, objId, data, len, type);
  });
}

NORKA_API char* nkGetPrjImageByNameA(const char* depot, const char* prjCode, const char* app,
                                     const char* imageName, uint32_t size, char** outData,
                                     uint32_t* outLen, char* mime) {
  return Guarded("nkGetPrjImageByNameA", kNoText, [&] {
    return nkworkspace::GetPrjImageByName(depot, prjCode, app, imageName, size, outData, outLen,
                                          mime);
  });
}

NORKA_API char* nkGetPrjImageByIdA(const char* depot, const char* prjCode, const char* app,
                                   int32_t objId, uint32_t size, char** outData, uint32_t* outLen,
                                   char* mime) {
  return Guarded("nkGetPrjImageByIdA", kNoText, [&] {
    return nkworkspace::GetPrjImageById(depot, prjCode, app, objId, size, outData, outLen, mime);
  });
}

NORKA_API char* nkGetPrjAllImageA(const char* depot, const char* prjCode, const char* app) {
  return Guarded("nkGetPrjAllImageA", kNoText,
                 [&] { return nkworkspace::GetPrjAllImage(depot, prjCode, app); });
}

NORKA_API char* nkRemovePrjImageByNameA(const char* depot, const char* prjCode, const char* app,
                                        const char* imageName) {
  return Guarded("nkRemovePrjImageByNameA", kNoText,
                 [&] { return nkworkspace::RemovePrjImageByName(depot, prjCode, app, imageName); });
}

NORKA_API char* nkRemovePrjImageByIdA(const char* depot, const char* prjCode, const char* app,
                                      int32_t objId) {
  return Guarded("nkRemovePrjImageByIdA", kNoText,
                 [&] { return nkworkspace::RemovePrjImageById(depot, prjCode, app, objId); });
}

NORKA_API char* nkRemovePrjAllImageA(const char* depot, const char* prjCode, const char* app) {
  return Guarded("nkRemovePrjAllImageA", kNoText,
                 [&] { return nkworkspace::RemovePrjAllImage(depot, prjCode, app); });
}

NORKA_API char* nkDelPrjImageByNamesA(const char* depot, const char* prjCode, const char* app,
                                      const char* jsonData) {
  return Guarded("nkDelPrjImageByNamesA", kNoText,
                 [&] { return nkworkspace::DelPrjImageByNames(depot, prjCode, app, jsonData); });
}

NORKA_API char* nkDelPrjImageByIdsA(const char* depot, const char* prjCode, const char* app,
                                    const char* jsonData) {
  return Guarded("nkDelPrjImageByIdsA", kNoText,
                 [&] { return nkworkspace::DelPrjImageByIds(depot, prjCode, app, jsonData); });
}

NORKA_API char* nkSetPrjFileA(const char* depot, const char* prjCode, const char* app,
                              const char* fileName, const void* data, uint32_t len) {
  return Guarded("nkSetPrjFileA", kNoText,
                 [&] { return nkworkspace::SetPrjFile(depot, prjCode, app, fileName, data, len); });
}

NORKA_API char* nkSetPrjFileByIdA(const char* depot, const char* prjCode, const char* app,
                                  int32_t objId, const void* data, uint32_t len) {
  return Guarded("nkSetPrjFileByIdA", kNoText, [&] {
    return nkworkspace::SetPrjFileById(depot, prjCode, app, objId, data, len);
  });
}

NORKA_API char* nkGetPrjFileByNameA(const char* depot, const char* prjCode, const char* app,
                                    const char* fileName, char** outData, uint32_t* outLen) {
  return Guarded("nkGetPrjFileByNameA", kNoText, [&] {
    return nkworkspace::GetPrjFileByName(depot, prjCode, app, fileName, outData, outLen);
  });
}

NORKA_API char* nkGetPrjFileByIdA(const char* depot, const char* prjCode, const char* app,
                                  int32_t objId, char** outData, uint32_t* outLen, char* ext) {
  return Guarded("nkGetPrjFileByIdA", kNoText, [&] {
    return nkworkspace::GetPrjFileById(depot, prjCode, app, objId, outData, outLen, ext);
  });
}

NORKA_API char* nkGetPrjAllFileA(const char* depot, const char* prjCode, const char* app) {
  return Guarded("nkGetPrjAllFileA", kNoText,
                 [&] { return nkworkspace::GetPrjAllFile(depot, prjCode, app); });
}

NORKA_API char* nkRemovePrjFileByNameA(const char* depot, const char* prjCode, const char* app,
                                       const char* fileName) {
  return Guarded("nkRemovePrjFileByNameA", kNoText,
                 [&] { return nkworkspace::RemovePrjFileByName(depot, prjCode, app, fileName); });
}

NORKA_API char* nkRemovePrjFileByIdA(const char* depot, const char* prjCode, const char* app,
                                     int32_t objId) {
  return Guarded("nkRemovePrjFileByIdA", kNoText,
                 [&] { return nkworkspace::RemovePrjFileById(depot, prjCode, app, objId); });
}

NORKA_API char* nkRemovePrjAllFileA(const char* depot, const char* prjCode, const char* app) {
  return Guarded("nkRemovePrjAllFileA", kNoText,
                 [&] { return nkworkspace::RemovePrjAllFile(depot, prjCode, app); });
}

NORKA_API char* nkDelPrjFileByNamesA(const char* depot, const char* prjCode, const char* app,
                                     const char* jsonData) {
  return Guarded("nkDelPrjFileByNamesA", kNoText,
                 [&] { return nkworkspace::DelPrjFileByNames(depot, prjCode, app, jsonData); });
}

NORKA_API char* nkDelPrjFileByIdsA(const char* depot, const char* prjCode, const char* app,
                                   const char* jsonData) {
  return Guarded("nkDelPrjFileByIdsA", kNoText,
                 [&] { return nkworkspace::DelPrjFileByIds(depot, prjCode, app, jsonData); });
}

NORKA_API char* nkUploadLod_Run(void) {
  return Guarded("nkUploadLod_Run", kNoText, [&] { return nkworkspace::UploadLodRun(); });
}

NORKA_API char* nkUploadLod_Exit(void) {
  return Guarded("nkUploadLod_Exit", kNoText, [&] { return nkworkspace::UploadLodExit(); });
}

}  // extern "C"
