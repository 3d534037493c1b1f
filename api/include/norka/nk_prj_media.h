/* Pictures and files of the project data store of (depot, prjCode, app), and the upload server
 * program. Plain C. depot "null" is the install folder, prjCode "null" the depot folder itself;
 * app may be NULL. Texts are ANSI, jsonData UTF-8; every JSON answer and every byte buffer is new
 * and freed with nkFreeMem. The getters answer NULL on success, with the bytes in *outData and
 * their count in *outLen; on failure error JSON, *outData NULL and *outLen 0. */
#ifndef NORKA_NK_PRJ_MEDIA_H
#define NORKA_NK_PRJ_MEDIA_H

#include "norka/nk_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pictures: type 1 stores PNG, any other type JPEG (the bytes are not looked at). Without a name
 * a new id is given: {"objId":n,"Error":{"ErrorCode":0}}. data holds len bytes, 11 to 52428800. */
NORKA_API char* nkSetPrjImageA(const char* depot, const char* prjCode, const char* app,
                               const char* imageName, const void* data, uint32_t len,
                               int32_t type);
NORKA_API char* nkSetPrjImageByIdA(const char* depot, const char* prjCode, const char* app,
                                   int32_t objId, const void* data, uint32_t len, int32_t type);
/* size 1, 2, 3 asks for the thumbnail of 64, 128, 256 pixels (the full picture until it exists),
 * any other size the full picture. mime points to a buffer of at least 11 bytes that gets
 * "image/jpeg" or "image/png". */
NORKA_API char* nkGetPrjImageByNameA(const char* depot, const char* prjCode, const char* app,
                                     const char* imageName, uint32_t size, char** outData,
                                     uint32_t* outLen, char* mime);
NORKA_API char* nkGetPrjImageByIdA(const char* depot, const char* prjCode, const char* app,
                                   int32_t objId, uint32_t size, char** outData,
                                   uint32_t* outLen, char* mime);
/* {"Error":{"ErrorCode":0},"namedImages":[names],"idImages":[ids]} */
NORKA_API char* nkGetPrjAllImageA(const char* depot, const char* prjCode, const char* app);
NORKA_API char* nkRemovePrjImageByNameA(const char* depot, const char* prjCode, const char* app,
                                        const char* imageName);
NORKA_API char* nkRemovePrjImageByIdA(const char* depot, const char* prjCode, const char* app,
                                      int32_t objId);
NORKA_API char* nkRemovePrjAllImageA(const char* depot, const char* prjCode, const char* app);
/* jsonData {"keys":[name, ...]} and {"objIds":[id, ...]}. */
NORKA_API char* nkDelPrjImageByNamesA(const char* depot, const char* prjCode, const char* app,
                                      const char* jsonData);
NORKA_API char* nkDelPrjImageByIdsA(const char* depot, const char* prjCode, const char* app,
                                    const char* jsonData);

/* Files: a fileName that is NULL, empty or an extension (".txt") stores under a new id:
 * {"objId":n,"Error":{"ErrorCode":0}}. data holds len bytes, 11 to 52428800. */
NORKA_API char* nkSetPrjFileA(const char* depot, const char* prjCode, const char* app,
                              const char* fileName, const void* data, uint32_t len);
/* Replaces every file of the id by one without extension. */
NORKA_API char* nkSetPrjFileByIdA(const char* depot, const char* prjCode, const char* app,
                                  int32_t objId, const void* data, uint32_t len);
NORKA_API char* nkGetPrjFileByNameA(const char* depot, const char* prjCode, const char* app,
                                    const char* fileName, char** outData, uint32_t* outLen);
/* ext points to a buffer of at least 33 bytes that gets the stored extension with its dot, or "". */
NORKA_API char* nkGetPrjFileByIdA(const char* depot, const char* prjCode, const char* app,
                                  int32_t objId, char** outData, uint32_t* outLen, char* ext);
/* {"Error":{"ErrorCode":0},"namedFiles":[names],"idFiles":[ids]} */
NORKA_API char* nkGetPrjAllFileA(const char* depot, const char* prjCode, const char* app);
NORKA_API char* nkRemovePrjFileByNameA(const char* depot, const char* prjCode, const char* app,
                                       const char* fileName);
NORKA_API char* nkRemovePrjFileByIdA(const char* depot, const char* prjCode, const char* app,
                                     int32_t objId);
NORKA_API char* nkRemovePrjAllFileA(const char* depot, const char* prjCode, const char* app);
NORKA_API char* nkDelPrjFileByNamesA(const char* depot, const char* prjCode, const char* app,
                                     const char* jsonData);
NORKA_API char* nkDelPrjFileByIdsA(const char* depot, const char* prjCode, const char* app,
                                   const char* jsonData);

/* The upload server: {"Error":{"ErrorCode":0},"Port":n} with the port it listens on (a running
 * instance of this user is reused), and its stop ({"Error":{"ErrorCode":0}}, error 2 when no
 * instance of this user ran). */
NORKA_API char* nkUploadLod_Run(void);
NORKA_API char* nkUploadLod_Exit(void);

#ifdef __cplusplus
}
#endif

#endif
