/* Project content and projections: the model history of a project, the attribute fields of model
 * databases, texture compression to KTX2, the description of the last import, and projection
 * files with their defaults. Plain C.
 * Every answer is a new UTF-8 JSON text freed with nkFreeMem, data or error JSON; a NULL argument
 * answers error 6. A forms take ANSI names and UTF-8 JSON requests, W forms UTF-16 texts. */
#ifndef NORKA_NK_CONTENT_H
#define NORKA_NK_CONTENT_H

#include "norka/nk_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* {"Error":{"ErrorCode":0},"history":[{"version","modelCode","description","date"},...]}: per
 * snapshot of the project's "proj.json", the newest model with its last import. */
NORKA_API char* nkProjectHistoryA(const char* depot, const char* project);
NORKA_API char* nkProjectHistoryW(const NkWChar* depot, const NkWChar* project);
/* {"Error":{"ErrorCode":0},"fields":[...]}: the fields of {"datasources":[name,...]} merged by
 * alias, each with the data sources that have it. NULL answers error 5. */
NORKA_API char* nkAttrGetFieldsA(const char* request);
NORKA_API char* nkAttrGetFieldsW(const NkWChar* request);
/* Converts the database's texture images to KTX2 into its KTXIMAGE column when format is "ktx"
 * (any case); any other format changes nothing. {"Error":{"ErrorCode":0}} or error JSON. */
NORKA_API char* nkCompressDBTexutreA(const char* database, const char* format);
NORKA_API char* nkCompressDBTexutreW(const NkWChar* database, const NkWChar* format);
/* Sets the description of the database's last import from {"description": text}. */
NORKA_API char* nkUpdateDescriptionA(const char* database, const char* request);
NORKA_API char* nkUpdateDescriptionW(const NkWChar* database, const NkWChar* request);

/* Projection files "<folder>/<name>.prj" (JSON objects with "name"), a folder's default
 * "def.dat", and the system projections in the install folder's "csprjs". Add, Delete and SetDef
 * answer {"Error":{"ErrorCode":0}} in a 32-byte buffer. */
NORKA_API char* nkCSPrj_Add(const char* folder, const char* request, bool dropUserId);
NORKA_API char* nkCSPrj_Delete(const char* folder, const char* request);
NORKA_API char* nkCSPrj_List(const char* folder);
NORKA_API char* nkCSPrj_Get(const char* folder, const char* request);
NORKA_API char* nkCSPrj_GetAll(const char* folder);
NORKA_API char* nkCSPrj_SetDef(const char* folder, const char* request);
NORKA_API char* nkCSPrj_GetDef(const char* folder, const char* subfolder, bool useFolderDef);
/* The project's default (its own "def.dat", else the shared folder's) as "params" with "type"
 * "prj" or "sys", and coordinate system 1 of its last model database as "readFromDB" (or as
 * "params" with "type" "db" when there is no default). */
NORKA_API char* nkCSPrj_GetCurPrjUse(const char* sharedFolder, const char* projectFolder,
                                     const char* subfolder, const char* depot,
                                     const char* project);

#ifdef __cplusplus
}
#endif
#endif
