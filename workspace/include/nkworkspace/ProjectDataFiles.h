// Files of a project's data store: any bytes by file name ("NamedFiles") or by id ("IdFiles", the
// id and an optional extension). depot, prjCode, app and names are ANSI texts (app may be NULL),
// jsonData UTF-8. Every answer is a UTF-8 JSON text for nkFreeMem; the getters answer NULL on
// success and hand the bytes out through outData (for nkFreeMem) and their count through outLen;
// ext, which must hold 33 bytes, gets the stored extension with its dot, or "".
#pragma once
#include <cstdint>

namespace nkworkspace {
char* SetPrjFile(const char* depot, const char* prjCode, const char* app, const char* fileName,
                 const void* data, uint32_t len);
char* SetPrjFileById(const char* depot, const char* prjCode, const char* app, int32_t objId,
                     const void* data, uint32_t len);
char* GetPrjFileByName(const char* depot, const char* prjCode, const char* app,
                       const char* fileName, char** outData, uint32_t* outLen);
char* GetPrjFileById(const char* depot, const char* prjCode, const char* app, int32_t objId,
                     char** outData, uint32_t* outLen, char* ext);
char* GetPrjAllFile(const char* depot, const char* prjCode, const char* app);
char* RemovePrjFileByName(const char* depot, const char* prjCode, const char* app,
                          const char* fileName);
char* RemovePrjFileById(const char* depot, const char* prjCode, const char* app, int32_t objId);
char* RemovePrjAllFile(const char* depot, const char* prjCode, const char* app);
char* DelPrjFileByNames(const char* depot, const char* prjCode, const char* app,
                        const char* jsonData);
char* DelPrjFileByIds(const char* depot, const char* prjCode, const char* app,
                      const char* jsonData);
}  // namespace nkworkspace
