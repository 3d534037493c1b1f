// Pictures of a project's data store: PNG or JPEG files by name ("NamedImages") or by id
// ("IdImages"), each with three JPEG thumbnails that the thumbnail program writes beside it after
// a save. depot, prjCode, app and names are ANSI texts (app may be NULL), jsonData UTF-8. Every
// answer is a UTF-8 JSON text for nkFreeMem; the getters answer NULL on success and hand the
// bytes out through outData (for nkFreeMem), their count through outLen and the MIME text
// ("image/jpeg" or "image/png", NUL-terminated) into mime, which must hold 11 bytes.
#pragma once
#include <cstdint>

namespace nkworkspace {
char* SetPrjImage(const char* depot, const char* prjCode, const char* app, const char* imageName,
                  const void* data, uint32_t len, int32_t type);
char* SetPrjImageById(const char* depot, const char* prjCode, const char* app, int32_t objId,
                      const void* data, uint32_t len, int32_t type);
char* GetPrjImageByName(const char* depot, const char* prjCode, const char* app,
                        const char* imageName, uint32_t size, char** outData, uint32_t* outLen,
                        char* mime);
char* GetPrjImageById(const char* depot, const char* prjCode, const char* app, int32_t objId,
                      uint32_t size, char** outData, uint32_t* outLen, char* mime);
char* GetPrjAllImage(const char* depot, const char* prjCode, const char* app);
char* RemovePrjImageByName(const char* depot, const char* prjCode, const char* app,
                           const char* imageName);
char* RemovePrjImageById(const char* depot, const char* prjCode, const char* app, int32_t objId);
char* RemovePrjAllImage(const char* depot, const char* prjCode, const char* app);
char* DelPrjImageByNames(const char* depot, const char* prjCode, const char* app,
                         const char* jsonData);
char* DelPrjImageByIds(const char* depot, const char* prjCode, const char* app,
                       const char* jsonData);
}  // namespace nkworkspace
