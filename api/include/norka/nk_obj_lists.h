/* Object lists of layer trees and the query configurations of the web client, kept as JSON files
 * in a folder that the host names. Folders and names are ANSI in the A forms and UTF-16 in the W
 * forms (narrowed to ANSI); requests and documents are UTF-8 JSON in both. Every answer is a new
 * NUL-terminated UTF-8 JSON text (error JSON on failure) that the caller frees with nkFreeMem. */
#ifndef NORKA_NK_OBJ_LISTS_H
#define NORKA_NK_OBJ_LISTS_H

#include "norka/nk_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* {"layers":[{"name","layers":[…]} | {"name","uri"}…]} → saved as folder/name.json (name without
 * ".json"); answers {"Error":{"ErrorCode":0}} or an error JSON. No length out-parameter. */
NORKA_API char* nkObjList_UpdateA(const char* layers, const char* folder, const char* name);
NORKA_API char* nkObjList_UpdateW(const char* layers, const NkWChar* folder, const NkWChar* name);
/* The saved list, *found true; or an error JSON, *found false. found may be NULL. */
NORKA_API char* nkObjList_GetA(const char* folder, const char* name, bool* found);
NORKA_API char* nkObjList_GetW(const NkWChar* folder, const NkWChar* name, bool* found);

/* Stores the document as folder/<info.cfgName>.json; *outLen receives the answer's length plus 1.
 * A NULL outLen answers NULL and does nothing. */
NORKA_API char* nkQueryConfigAddA(const char* folder, const char* document, uint32_t* outLen);
NORKA_API char* nkQueryConfigAddW(const NkWChar* folder, const char* document, uint32_t* outLen);
/* The stored document of the name (without ".json"), or an error JSON; NULL with *outLen 0 for a
 * name that is no plain file name. A NULL outLen answers NULL. */
NORKA_API char* nkQueryConfigGetA(const char* folder, const char* name, uint32_t* outLen);
NORKA_API char* nkQueryConfigGetW(const NkWChar* folder, const NkWChar* name, uint32_t* outLen);

#ifdef __cplusplus
}
#endif
#endif
