/* The project workspace: depot folders, project lists, screenshots and layer lists, and the JSON
 * objects of the project data store. Plain C.
 * Every text and buffer answered here is new and freed with nkFreeMem. A forms take ANSI texts
 * (JSON requests UTF-8), W forms UTF-16; JSON answers are UTF-8. NULL means "none" where a
 * comment says so. */
#ifndef NORKA_NK_WORKSPACE_H
#define NORKA_NK_WORKSPACE_H

#include "norka/nk_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The depot folder (ending with '/') followed by prj and '/', as an ANSI text; the depot is
 * looked up again after one registry reload when unknown. NULL for a NULL or empty argument, an
 * unknown depot, or a prj that would lead outside the depot folder. */
NORKA_API char* nkGetDepotPrjPath(const char* depot, const char* prj);
/* The depot folder as an ANSI text; NULL for NULL or a depot the registry does not know. */
NORKA_API char* nkGetDepotPathA(const char* depot);
/* The registry's definition of the depot (compact JSON) as an ANSI text; NULL when none. */
NORKA_API char* nkGetDepotDefA(const char* depot);
/* The tile-cache folder as an ANSI text; NULL when none is configured. */
NORKA_API char* nkGetCachePathA(void);

/* The project list of a folder: its "root.json" catalogue with "data" (catalogue items, then one
 * item per project file) and "info" {"path","root"}. */
NORKA_API char* nkGetPrjListA(const char* folder);
NORKA_API char* nkGetPrjListW(const NkWChar* folder);
/* The project list of a depot, addresses made with urlPrefix. */
NORKA_API char* nkPrjListA(const char* depot, const char* urlPrefix);
NORKA_API char* nkPrjListW(const NkWChar* depot, const NkWChar* urlPrefix);
/* A project's layer list with Draco-adjusted addresses, or error JSON. */
NORKA_API char* nkPrjLayerA(const char* depot, const char* prj);
NORKA_API char* nkPrjLayerW(const NkWChar* depot, const NkWChar* prj);
/* The bytes of a picture file of the depot, *len their count; NULL with *len = 0 when there is
 * no such picture (only picture extensions are served); error JSON in place of the bytes, *len
 * untouched, for a NULL argument or an unknown depot. */
NORKA_API char* nkPrjImageA(const char* depot, const char* file, int* len);
NORKA_API char* nkPrjImageW(const NkWChar* depot, const NkWChar* file, int* len);

/* JSON objects of the project data store of (depot, prjCode, app). depot "null" is the install
 * folder, prjCode "null" the depot folder itself; app may be NULL. Every call answers JSON: the
 * getters the stored JSON itself, the others {"Error":{"ErrorCode":0}} or error JSON. */
NORKA_API char* nkSetPrjJsonA(const char* depot, const char* prjCode, const char* app,
                              const char* szKey, const char* jsonData);
NORKA_API char* nkSetPrjJsonByIdA(const char* depot, const char* prjCode, const char* app,
                                  int32_t objId, const char* jsonData);
NORKA_API char* nkGetPrjJsonByKeyA(const char* depot, const char* prjCode, const char* app,
                                   const char* szKey);
NORKA_API char* nkGetPrjJsonByIdA(const char* depot, const char* prjCode, const char* app,
                                  int32_t objId);
NORKA_API char* nkGetPrjAllJsonA(const char* depot, const char* prjCode, const char* app);
NORKA_API char* nkRemovePrjJsonByKeyA(const char* depot, const char* prjCode, const char* app,
                                      const char* szKey);
NORKA_API char* nkRemovePrjJsonByObjIdA(const char* depot, const char* prjCode, const char* app,
                                        int32_t objId);
NORKA_API char* nkRemovePrjAllJsonA(const char* depot, const char* prjCode, const char* app);
NORKA_API char* nkDelPrjJsonByKeysA(const char* depot, const char* prjCode, const char* app,
                                    const char* jsonData);
NORKA_API char* nkDelPrjJsonByObjIdsA(const char* depot, const char* prjCode, const char* app,
                                      const char* jsonData);

#ifdef __cplusplus
}
#endif
#endif
