/* Information about a model database and its maintenance: sets of tilesets, materials and
 * techniques, the data-class table, tileset statistics computed in the background, deletion of
 * geo objects and the layers of a model package. Texts are ANSI; every answer is a new
 * NUL-terminated UTF-8 text (JSON, or the shader itself) that the caller frees with nkFreeMem.
 * NULL comes back only when memory runs out. */
#ifndef NORKA_NK_MODELDB_H
#define NORKA_NK_MODELDB_H

#include "norka/nk_api.h"

#ifdef __cplusplus
#include <map>
/* The objects to delete: geo class id -> object id, walked in key order and, within one key, in
 * insertion order. Host and library share the C++ standard library for it. */
typedef std::multimap<int32_t, int32_t> NkObjIdMultimap;
extern "C" {
#else
typedef struct NkObjIdMultimap NkObjIdMultimap;
#endif

/* {"Error":…,"setOfTileset":[{"sotId","type","typeName","tilesetTable","geoBlockTable",
 * "materialTable"}]}. */
NORKA_API char* nkGetSetOfTilesetListJsonA(const char* dataSource);
/* The material table of set sotId: "materialTable", "materialCount", then one member per
 * technique {"count","materials":[names]}. */
NORKA_API char* nkGetMaterialListJsonA(const char* dataSource, uint32_t sotId);
/* One material: "sotId", "materialTable", "name", "tech", "def", "textures". */
NORKA_API char* nkGetMaterialDefJsonA(const char* dataSource, uint32_t sotId,
                                      const char* materialName);
/* One technique: "name", "techDef", "programDef", "glsl_vs", "glsl_fs", "hlsl_vs", "hlsl_fs". */
NORKA_API char* nkGetTechDefJsonA(const char* dataSource, const char* techName);
/* The shader text of shaderType ("glsl_vs", "glsl_fs", "hlsl_vs", "hlsl_fs", case ignored), or
 * error JSON. */
NORKA_API char* nkGetTechShaderA(const char* dataSource, const char* techName,
                                 const char* shaderType);
/* {"Error":…,"items":[one object per row of the data-class table]}. */
NORKA_API char* nkGetDataClassJsonA(const char* dataSource);

/* Tileset statistics of one geo class, by id or by type, or of all classes (the class id of the
 * answers is then -1). The first call starts the job and answers progress 0; later calls answer
 * {"progress": n} while it runs and the result once it is there, for twelve hours. restart drops
 * a finished result and starts again; it starts nothing while the job runs. */
NORKA_API char* nkGetTilesetInfoJson1A(const char* dataSource, uint32_t geoClassId, bool restart);
NORKA_API char* nkGetTilesetInfoJson2A(const char* dataSource, const char* geoClassType,
                                       bool restart);
NORKA_API char* nkGetAllTilesetInfoJsonA(const char* dataSource, bool restart);

/* Deletes the objects in one transaction and repairs their tiles; {"RemovedCount": n,
 * "Error":…}. A failure changes nothing. objects NULL answers error JSON. */
NORKA_API char* nkDeleteObjsInDB(const char* dataSource, const NkObjIdMultimap* objects);
/* {"layers":[type names],"Error":…} of the layer database folder/subFolder/<base32 of
 * modelName>_1.nkd of the model package that dataSource lies in. */
NORKA_API char* nkListLayersInModelDB(const char* modelName, const char* dataSource,
                                      const char* folder, const char* subFolder);

#ifdef __cplusplus
}
#endif
#endif
