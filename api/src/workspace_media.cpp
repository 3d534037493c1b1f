// Export shims of the pictures and files of the project data store and of the upload server.
#include "ExportShim.h"
#include "nkworkspace/ProjectDataFiles.h"
#include "nkworkspace/ProjectImages.h"
#include "nkworkspace/UploadServer.h"
#include "norka/nk_prj_media.h"

using namespace nkapi;

extern "C" {

// Stores, reads, lists and deletes pictures and files by handing the C arguments unchanged to
// nkworkspace, and starts and ends the upload server. The store calls share the scope depot,
// prjCode and app, followed by a name, a numeric id or a JSON text that selects the entries. Shim
// wraps the calls with kNoText as fallback, and its lambda refers to the parameters in place, so
// it must finish before the export returns. Output pointers also go on as received, so their
// contents after a failure are decided in nkworkspace.
NORKA_API char* nkSetPrjImageA(const char* depot, const char* prjCode, const char* app,
                               const char* imageName, const void* data, uint32_t len,
                               int32_t type) {
  return Shim("nkSetPrjImageA", kNoText, [&] {
    // data travels with an explicit len, so the bytes need no terminator and may contain zeros.
    // len and type are neighbouring integers that convert silently, so a swapped pair would still
    // compile.
    return nkworkspace::SetPrjImage(depot, prjCode, app, imageName, data, len, type);
  });
}

NORKA_API char* nkSetPrjImageByIdA(const char* depot, const char* prjCode, const char* app,
                                   int32_t objId, const void* data, uint32_t len, int32_t type) {
  return Shim("nkSetPrjImageByIdA", kNoText, [&] {
    // objId takes the place of the image name; the rest of the argument order is the same as in
    // the call by name.
    return nkworkspace::SetPrjImageById(depot, prjCode, app, objId, data, len, type);
  });
}

NORKA_API char* nkGetPrjImageByNameA(const char* depot, const char* prjCode, const char* app,
                                     const char* imageName, uint32_t size, char** outData,
                                     uint32_t* outLen, char* mime) {
  return Shim("nkGetPrjImageByNameA", kNoText, [&] {
    // Two results come back separately: the returned text and the picture, which is delivered
    // through outData and outLen. A caller has to handle both.
    return nkworkspace::GetPrjImageByName(depot, prjCode, app, imageName, size, outData, outLen,
                                          mime);
  });
}

NORKA_API char* nkGetPrjImageByIdA(const char* depot, const char* prjCode, const char* app,
                                   int32_t objId, uint32_t size, char** outData, uint32_t* outLen,
                                   char* mime) {
  return Shim("nkGetPrjImageByIdA", kNoText, [&] {
    // objId and size stand side by side and convert to each other without an error, so their order
    // needs care when this call is edited.
    return nkworkspace::GetPrjImageById(depot, prjCode, app, objId, size, outData, outLen, mime);
  });
}

NORKA_API char* nkGetPrjAllImageA(const char* depot, const char* prjCode, const char* app) {
  return Shim("nkGetPrjAllImageA", kNoText,
              [&] { return nkworkspace::GetPrjAllImage(depot, prjCode, app); });
}

NORKA_API char* nkRemovePrjImageByNameA(const char* depot, const char* prjCode, const char* app,
                                        const char* imageName) {
  // One name selects the entry here; lists of names go through nkDelPrjImageByNamesA, which takes
  // them as JSON text.
  return Shim("nkRemovePrjImageByNameA", kNoText,
              [&] { return nkworkspace::RemovePrjImageByName(depot, prjCode, app, imageName); });
}

NORKA_API char* nkRemovePrjImageByIdA(const char* depot, const char* prjCode, const char* app,
                                      int32_t objId) {
  return Shim("nkRemovePrjImageByIdA", kNoText,
              [&] { return nkworkspace::RemovePrjImageById(depot, prjCode, app, objId); });
}

NORKA_API char* nkRemovePrjAllImageA(const char* depot, const char* prjCode, const char* app) {
  // No name or id narrows this call; depot, prjCode and app are its whole scope.
  return Shim("nkRemovePrjAllImageA", kNoText,
              [&] { return nkworkspace::RemovePrjAllImage(depot, prjCode, app); });
}

NORKA_API char* nkDelPrjImageByNamesA(const char* depot, const char* prjCode, const char* app,
                                      const char* jsonData) {
  // The signature equals that of nkDelPrjImageByIdsA, so calling the wrong one compiles. Only the
  // function called decides whether jsonData is read as names or as ids.
  return Shim("nkDelPrjImageByNamesA", kNoText,
              [&] { return nkworkspace::DelPrjImageByNames(depot, prjCode, app, jsonData); });
}

NORKA_API char* nkDelPrjImageByIdsA(const char* depot, const char* prjCode, const char* app,
                                    const char* jsonData) {
  return Shim("nkDelPrjImageByIdsA", kNoText,
              [&] { return nkworkspace::DelPrjImageByIds(depot, prjCode, app, jsonData); });
}

NORKA_API char* nkSetPrjFileA(const char* depot, const char* prjCode, const char* app,
                              const char* fileName, const void* data, uint32_t len) {
  // Unlike the picture calls, storing a file takes no type argument; the arguments end with the
  // length.
  return Shim("nkSetPrjFileA", kNoText,
              [&] { return nkworkspace::SetPrjFile(depot, prjCode, app, fileName, data, len); });
}

NORKA_API char* nkSetPrjFileByIdA(const char* depot, const char* prjCode, const char* app,
                                  int32_t objId, const void* data, uint32_t len) {
  return Shim("nkSetPrjFileByIdA", kNoText,
              [&] { return nkworkspace::SetPrjFileById(depot, prjCode, app, objId, data, len); });
}

NORKA_API char* nkGetPrjFileByNameA(const char* depot, const char* prjCode, const char* app,
                                    const char* fileName, char** outData, uint32_t* outLen) {
  return Shim("nkGetPrjFileByNameA", kNoText, [&] {
    // The file's bytes leave through outData and outLen, apart from the text that is returned.
    return nkworkspace::GetPrjFileByName(depot, prjCode, app, fileName, outData, outLen);
  });
}

NORKA_API char* nkGetPrjFileByIdA(const char* depot, const char* prjCode, const char* app,
                                  int32_t objId, char** outData, uint32_t* outLen, char* ext) {
  return Shim("nkGetPrjFileByIdA", kNoText, [&] {
    // Lookup by id has one output more than lookup by name: ext, a character buffer supplied by
    // the caller.
    return nkworkspace::GetPrjFileById(depot, prjCode, app, objId, outData, outLen, ext);
  });
}

NORKA_API char* nkGetPrjAllFileA(const char* depot, const char* prjCode, const char* app) {
  return Shim("nkGetPrjAllFileA", kNoText,
              [&] { return nkworkspace::GetPrjAllFile(depot, prjCode, app); });
}

NORKA_API char* nkRemovePrjFileByNameA(const char* depot, const char* prjCode, const char* app,
                                       const char* fileName) {
  return Shim("nkRemovePrjFileByNameA", kNoText,
              [&] { return nkworkspace::RemovePrjFileByName(depot, prjCode, app, fileName); });
}

NORKA_API char* nkRemovePrjFileByIdA(const char* depot, const char* prjCode, const char* app,
                                     int32_t objId) {
  return Shim("nkRemovePrjFileByIdA", kNoText,
              [&] { return nkworkspace::RemovePrjFileById(depot, prjCode, app, objId); });
}

NORKA_API char* nkRemovePrjAllFileA(const char* depot, const char* prjCode, const char* app) {
  // As with the pictures, the scope alone decides what goes, so a wrong app value would address
  // another set of files.
  return Shim("nkRemovePrjAllFileA", kNoText,
              [&] { return nkworkspace::RemovePrjAllFile(depot, prjCode, app); });
}

NORKA_API char* nkDelPrjFileByNamesA(const char* depot, const char* prjCode, const char* app,
                                     const char* jsonData) {
  return Shim("nkDelPrjFileByNamesA", kNoText,
              [&] { return nkworkspace::DelPrjFileByNames(depot, prjCode, app, jsonData); });
}

NORKA_API char* nkDelPrjFileByIdsA(const char* depot, const char* prjCode, const char* app,
                                   const char* jsonData) {
  // jsonData carries the ids as text, so this layer does not parse them; a malformed list is for
  // DelPrjFileByIds to answer.
  return Shim("nkDelPrjFileByIdsA", kNoText,
              [&] { return nkworkspace::DelPrjFileByIds(depot, prjCode, app, jsonData); });
}

NORKA_API char* nkUploadLod_Run(void) {
  // Neither this call nor nkUploadLod_Exit takes or returns a handle, so whatever state links the
  // two has to be kept behind nkworkspace.
  return Shim("nkUploadLod_Run", kNoText, [&] { return nkworkspace::UploadLodRun(); });
}

NORKA_API char* nkUploadLod_Exit(void) {
  return Shim("nkUploadLod_Exit", kNoText, [&] { return nkworkspace::UploadLodExit(); });
}

}  // extern "C"
