/* Tiles for the web client: tileset.json documents, b3dm/i3dm tile bodies, block glb bodies and
 * texture images, by ids or by the URL the client asked, and the MIME type of a URL answer.
 * Plain C.
 * Every answer is a buffer freed with nkFreeMem; *outLen (required) receives its byte count: for
 * a document its length with the NUL, except from the URL exports, which count a JSON answer
 * without its NUL (the text still ends with one). On failure the answer is NULL and an error
 * handle goes to *outError (optional; close it with nkCloseHandle). A forms take ANSI texts, W
 * forms UTF-16 texts; a NULL text is passed on as NULL. version 512 asks glTF 2.0, 256 glTF 1.0;
 * draco only counts with 512. */
#ifndef NORKA_NK_TILES_H
#define NORKA_NK_TILES_H

#include "norka/nk_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What a URL answer is, in *outType of the Ex forms. */
enum {
  NK_URL_ROOT_TILESET = 0, /* tileset.json of a root request */
  NK_URL_TILESET = 1,      /* tileset.json of a tile (a sub-tileset) */
  NK_URL_B3DM = 2,
  NK_URL_I3DM = 3,
  NK_URL_GLB = 4,     /* block glb, or a built-in glb file */
  NK_URL_TEXTURE = 5, /* texture image */
  NK_URL_READ_ONLY_DATA = 6
};

/* The bytes a URL of a data source names. outLen, outType and outMime are required. *outMime
 * receives a MIME object (read it with nkGetMimeTypeA/W, close it with nkCloseHandle), or NULL
 * for a failure and for a JSONP answer. *outType is written for every answer of a read-only data
 * source and for the answers of the others. */
NORKA_API char* nkGetDataByURLExA(const char* dataSource, const char* url, uint32_t* outLen,
                                  int* outType, CNkObject** outMime, NkErrorHandle* outError);
NORKA_API char* nkGetDataByURLA(const char* dataSource, const char* url, uint32_t* outLen,
                                CNkObject** outMime, NkErrorHandle* outError);
NORKA_API char* nkGetDataByURLExW(const NkWChar* dataSource, const NkWChar* url, uint32_t* outLen,
                                  int* outType, CNkObject** outMime, NkErrorHandle* outError);
NORKA_API char* nkGetDataByURLW(const NkWChar* dataSource, const NkWChar* url, uint32_t* outLen,
                                CNkObject** outMime, NkErrorHandle* outError);

/* The MIME text of a MIME object as a new ANSI or UTF-16 text (nkFreeMem); NULL for NULL or an
 * object without a text. */
NORKA_API char* nkGetMimeTypeA(CNkObject* mime);
NORKA_API NkWChar* nkGetMimeTypeW(CNkObject* mime);

/* tileset.json of a tile of a set as UTF-8. Class and tile 0xFFFFFFFF ask the set's first root,
 * a class with tile 0xFFFFFFFF the first root of that class, any other tile id that tile. The
 * short forms ask glTF 2.0 bodies of compiled models with Draco, embedded. */
NORKA_API char* nkGetTilesetDataByIdExA(const char* dataSource, uint32_t setId, uint32_t classId,
                                        uint32_t tileId, int32_t version, bool embed, bool compiled,
                                        bool draco, uint32_t* outLen, NkErrorHandle* outError);
NORKA_API char* nkGetTilesetDataByIdA(const char* dataSource, uint32_t setId, uint32_t classId,
                                      uint32_t tileId, uint32_t* outLen, NkErrorHandle* outError);
NORKA_API char* nkGetTilesetDataByIdExW(const NkWChar* dataSource, uint32_t setId, uint32_t classId,
                                        uint32_t tileId, int32_t version, bool embed, bool compiled,
                                        bool draco, uint32_t* outLen, NkErrorHandle* outError);
NORKA_API char* nkGetTilesetDataByIdW(const NkWChar* dataSource, uint32_t setId, uint32_t classId,
                                      uint32_t tileId, uint32_t* outLen, NkErrorHandle* outError);

/* The b3dm (i3dm for an instanced tile) body of a tile. level 3 and above carry the feature
 * table. textureFolder (may be NULL) also receives the textures as files; such requests are
 * never cached. *outIsSimply (may be NULL) receives 1 for a simplified tile. The short forms
 * build from compiled models. */
NORKA_API char* nkGetTileDataExA(const char* dataSource, uint32_t setId, uint32_t classId,
                                 uint32_t tileId, int32_t level, int32_t version, bool draco,
                                 bool embed, bool compiled, const char* textureFolder,
                                 uint32_t* outLen, uint32_t* outIsSimply, NkErrorHandle* outError);
NORKA_API char* nkGetTileDataA(const char* dataSource, uint32_t setId, uint32_t classId,
                               uint32_t tileId, int32_t level, int32_t version, bool draco,
                               bool embed, const char* textureFolder, uint32_t* outLen,
                               uint32_t* outIsSimply, NkErrorHandle* outError);
NORKA_API char* nkGetTileDataExW(const NkWChar* dataSource, uint32_t setId, uint32_t classId,
                                 uint32_t tileId, int32_t level, int32_t version, bool draco,
                                 bool embed, bool compiled, const NkWChar* textureFolder,
                                 uint32_t* outLen, uint32_t* outIsSimply, NkErrorHandle* outError);
NORKA_API char* nkGetTileDataW(const NkWChar* dataSource, uint32_t setId, uint32_t classId,
                               uint32_t tileId, int32_t level, int32_t version, bool draco,
                               bool embed, const NkWChar* textureFolder, uint32_t* outLen,
                               uint32_t* outIsSimply, NkErrorHandle* outError);

/* The glb body of the block of that name (at most 32 bytes) of a set. */
NORKA_API char* nkGetInstancedGltfA(const char* dataSource, uint32_t setId, const char* blockName,
                                    int32_t version, bool draco, bool embed,
                                    const char* textureFolder, uint32_t* outLen,
                                    NkErrorHandle* outError);
NORKA_API char* nkGetInstancedGltfW(const NkWChar* dataSource, uint32_t setId,
                                    const NkWChar* blockName, int32_t version, bool draco,
                                    bool embed, const NkWChar* textureFolder, uint32_t* outLen,
                                    NkErrorHandle* outError);

/* A texture image: imageFile (at most 63 bytes) is the texture's name and an extension; ".ktx2"
 * asks its KTX2 form (NULL without an error when it has none), any other its stored image. */
NORKA_API char* nkGetTextureImageA(const char* dataSource, const char* imageFile, uint32_t* outLen,
                                   NkErrorHandle* outError);
NORKA_API char* nkGetTextureImageW(const NkWChar* dataSource, const NkWChar* imageFile,
                                   uint32_t* outLen, NkErrorHandle* outError);

#ifdef __cplusplus
}
#endif
#endif
