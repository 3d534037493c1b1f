/* Queries on one geo class of a data source: the objects that match a caller's SQL condition, and
 * their extents. Names are ANSI in the A forms and UTF-16 in the W forms (narrowed to ANSI);
 * requests are UTF-8 JSON in both. Every answer is a new NUL-terminated UTF-8 JSON text (error
 * JSON on failure) that the caller frees with nkFreeMem, and *outLen receives its length plus 1;
 * a NULL outLen answers NULL and does nothing. */
#ifndef NORKA_NK_QUERIES_H
#define NORKA_NK_QUERIES_H

#include "norka/nk_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* {"where","prefix"?,"geoClassId"|"geoClassType","OwnerGeoClassId"|"OwnerGeoClassType"?,
 * "retMaxItem"?} → {"fields"?,"objs"?,"Error"}: at most retMaxItem objects (10 by default, at most
 * 200). Finding nothing answers "Error" 8 inside the answer. */
NORKA_API char* nkQueryByAttrA(const char* dataSource, const char* request, uint32_t* outLen);
NORKA_API char* nkQueryByAttrW(const NkWChar* dataSource, const char* request, uint32_t* outLen);
/* The same request → {"objs"?:[{"objId","name"?,"extent":[w,s,e,n,minH,maxH]}],"Error"}. */
NORKA_API char* nkQueryGetExtentA(const char* dataSource, const char* request, uint32_t* outLen);
NORKA_API char* nkQueryGetExtentW(const NkWChar* dataSource, const char* request, uint32_t* outLen);

#ifdef __cplusplus
}
#endif
#endif
