/* Data sources, their sets of tilesets and root tilesets as handles, tileset documents by
 * handle, the tileset URI list and the geo-class lookups. Plain C.
 * Handles (CNkObject*) answered here belong to the caller, who closes each one with
 * nkCloseHandle, items taken from a list included (they hold references of their own). Texts
 * are freed with nkFreeMem; *outLen receives a text's length with its NUL. Error handles come
 * back through an optional NkErrorHandle* and are closed with nkCloseHandle. A forms take ANSI
 * texts, W forms UTF-16; a NULL text is passed on as NULL. */
#ifndef NORKA_NK_DATASOURCES_H
#define NORKA_NK_DATASOURCES_H

#include "norka/nk_api.h"

/* The library's objects as the host holds them: opaque in C. */

#ifdef __cplusplus
extern "C" {
#endif

/* The number of pooled database connections of all threads. */
NORKA_API int32_t nkGetConnectionCount(void);
/* The pooled connection at index (creation order): its data-source name (cut to 32 bytes, then
 * a NUL, into dataSource[33]), owner thread id, tick of its last use and number of holders
 * outside the pool. False, writing nothing, when there is none. Every pointer may be NULL. */
NORKA_API bool nkGetConnectionInfo(int32_t index, char* dataSource, uint32_t* threadId,
                                   uint32_t* lastUsed, uint32_t* refs);
/* Reloads the data-source registry; false when its changed file does not parse. */
NORKA_API bool nkReloadDataSources(void);

/* The sets of tilesets of a data source: *outList (required) receives a list handle and the
 * count is answered. 0 on failure, with *outList untouched and an error handle in *outError. A
 * read-only data source lists one set. */
NORKA_API uint32_t nkGetSetOfTilesetListA(const char* dataSource, CNkObject** outList,
                                          NkErrorHandle* outError);
NORKA_API uint32_t nkGetSetOfTilesetListW(const NkWChar* dataSource, CNkObject** outList,
                                          NkErrorHandle* outError);
/* The set handle at index of a list; NULL out of range or for a handle that is no set list. */
NORKA_API CNkObject* nkGetSetOfTileset(CNkObject* list, int32_t index);
/* Id, type (type[33]) and type name (typeName[65]) of a set handle, cut to fit with a NUL; a
 * read-only data source answers 1, "map" and its map name. Any pointer may be NULL; a handle that
 * is no set handle is ignored. */
NORKA_API void nkGetSetOfTilesetInfoA(CNkObject* set, uint32_t* id, char* type, char* typeName);
NORKA_API void nkGetSetOfTilesetInfoW(CNkObject* set, uint32_t* id, NkWChar* type,
                                      NkWChar* typeName);
/* The root tilesets of a set ordered by geo class: *outList (required) receives a list handle
 * and the count is answered. A handle that is no set handle: 0 and error 6 in *outError. */
NORKA_API uint32_t nkGetTilesetList(CNkObject* set, CNkObject** outList, NkErrorHandle* outError);
/* The tileset handle at index of a list; NULL out of range; the all-ones value
 * ((CNkObject*)-1, which nkCloseHandle ignores) for a handle that is no tileset list. */
NORKA_API CNkObject* nkGetTileset(CNkObject* list, int32_t index);
/* The root tile id and its geo class id; 0xFFFFFFFF for a handle that is no tileset handle and
 * for a read-only data source. */
NORKA_API uint32_t nkGetTilesetId(CNkObject* tileset);
NORKA_API uint32_t nkGetTilesetGeoClassId(CNkObject* tileset);
/* The tileset.json of a tileset handle (glTF 1.0 bodies of compiled models, not embedded); for a
 * read-only data source its root document, or its error as error JSON. outLen is required; NULL
 * with *outLen = 0 for a handle that is no tileset handle or on failure (then with an error
 * handle in *outError where the document could not be written). */
NORKA_API char* nkGetTilesetDataByHandle(CNkObject* tileset, uint32_t* outLen,
                                         NkErrorHandle* outError);
/* {"layers":[...]}: one layer per root tileset of a data source, whose "uri" is base (NULL:
 * empty) followed by the root document's name; or the error JSON of the failed step. */
NORKA_API char* nkGetTilesetURIListA(const char* dataSource, const char* base, uint32_t* outLen);
NORKA_API char* nkGetTilesetURIListW(const NkWChar* dataSource, const NkWChar* base,
                                     uint32_t* outLen);

/* The id of the geo class of a type name, or 0xFFFFFFFF. */
NORKA_API uint32_t nkGetGeoClassIdByTypeA(const char* dataSource, const char* typeName);
NORKA_API uint32_t nkGetGeoClassIdByTypeW(const NkWChar* dataSource, const NkWChar* typeName);
/* The type name of the geo class of an id, as a new text freed with nkFreeMem, or NULL. */
NORKA_API char* nkGetGeoClassTypeByIdA(const char* dataSource, uint32_t classId);
NORKA_API NkWChar* nkGetGeoClassTypeByIdW(const NkWChar* dataSource, uint32_t classId);

#ifdef __cplusplus
}
#endif
#endif
