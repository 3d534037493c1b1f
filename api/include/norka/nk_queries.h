/* Queries on one geo class of a data source: the objects that match a caller's SQL condition, and
 * their extents; and the search of one condition over several data sources. Names are ANSI in
 * the A forms and UTF-16 in the W forms (narrowed to ANSI); requests are UTF-8 JSON in both.
 * Every answer is a new NUL-terminated UTF-8 JSON text (error JSON on failure) that the caller
 * frees with nkFreeMem, and *outLen (where there is one) receives its length plus 1; a NULL
 * outLen answers NULL and does nothing. */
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

/* One condition over several data sources, fields named by alias ("^Height$ > 30"):
 * {"datasources":[names],"where","prefix"?,"retMaxItem"? (10; 1 to 10000, per class),
 * "NoRecCountLimit"?,"NoFields"?,"NoExtent"?} → {"objs":[…],"datasources":[names],"Error"}, each
 * item's "datasource" its source's position in "datasources". The request is UTF-8 (UTF-16 in the
 * W form); the answer is a new NUL-terminated UTF-8 text, freed with nkFreeMem, with no length
 * out-parameter; a NULL request answers error JSON. */
NORKA_API char* nkQuerySearchA(const char* request);
NORKA_API char* nkQuerySearchW(const NkWChar* request);

#ifdef __cplusplus
}
#endif
#endif
