/* Object attributes: reading them, the field definitions of a geo class, temporary uploads that
 * become attached files, updating values and changing a class's attribute schema. Names are ANSI
 * in the A forms and UTF-16 in the W forms (narrowed to ANSI); requests are UTF-8 JSON in both.
 * Every answer is a new NUL-terminated UTF-8 JSON text (error JSON on failure) that the caller
 * frees with nkFreeMem, and *outLen receives its length plus 1. Where outLen must be given, a NULL
 * outLen answers NULL and does nothing; NULL comes back otherwise only when memory runs out. */
#ifndef NORKA_NK_ATTRIBUTES_H
#define NORKA_NK_ATTRIBUTES_H

#include "norka/nk_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* {"Source":{"GeoClass","TypeName","ObjId"[,"IsOwnerAttr"][,"Owner"]},"Error":…,"Attrs":[groups]}
 * of one object; fieldList chooses {"GroupName","Fields":[items]} over
 * {"GroupName","Dictionary":{alias: item}}. outLen must be given. */
NORKA_API char* nkQueryAttrA(const char* dataSource, int32_t geoClassId, int32_t objId,
                             bool fieldList, uint32_t* outLen);
NORKA_API char* nkQueryAttrW(const NkWChar* dataSource, int32_t geoClassId, int32_t objId,
                             bool fieldList, uint32_t* outLen);
/* The same for the object key "<class type>_<object name>". outLen must be given. */
NORKA_API char* nkQueryAttr2A(const char* dataSource, const char* objectKey, bool fieldList,
                              uint32_t* outLen);
NORKA_API char* nkQueryAttr2W(const NkWChar* dataSource, const NkWChar* objectKey, bool fieldList,
                              uint32_t* outLen);
/* {"Error":…,"Source":{"geoClassId","geoClassType","typeName",…},"fields":[…]}. outLen must be
 * given. */
NORKA_API char* nkAttrFieldsA(const char* dataSource, int32_t geoClassId, uint32_t* outLen);
NORKA_API char* nkAttrFieldsW(const NkWChar* dataSource, int32_t geoClassId, uint32_t* outLen);

/* Saves length bytes as a temporary upload and answers {"Error":…,"FileId":"…"}, the value that
 * an attribute update takes for a file field. srcName and mimeType may be NULL. outLen must be
 * given. */
NORKA_API char* nkUploadTempFileA(const uint8_t* bytes, uint32_t length, const char* srcName,
                                  const char* mimeType, uint32_t* outLen);
NORKA_API char* nkUploadTempFileW(const uint8_t* bytes, uint32_t length, const NkWChar* srcName,
                                  const NkWChar* mimeType, uint32_t* outLen);
/* Reads nothing and answers NULL with *outLen 0 (outLen may be NULL). */
NORKA_API char* nkQueryFileA(const void* unused1, const void* unused2, uint32_t* outLen);
NORKA_API char* nkQueryFileW(const void* unused1, const void* unused2, uint32_t* outLen);

/* {"Source":{"GeoClass","ObjId"},"Attrs":{field: value}} → {"Error":…,"ClassTypeName":…}. outLen
 * may be NULL. */
NORKA_API char* nkUpdateAttrA(const char* dataSource, const char* request, uint32_t* outLen);
NORKA_API char* nkUpdateAttrW(const NkWChar* dataSource, const char* request, uint32_t* outLen);
/* {"Source":{"GeoClass"},"drop":[names],"modi":[…],"add":[…]} → {"Error":…,"ClassTypeName":…};
 * a failure changes nothing. outLen may be NULL. */
NORKA_API char* nkAlterAttrTableA(const char* dataSource, const char* request, uint32_t* outLen);
NORKA_API char* nkAlterAttrTableW(const NkWChar* dataSource, const char* request, uint32_t* outLen);

#ifdef __cplusplus
}
#endif
#endif
