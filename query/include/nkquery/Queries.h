// The queries of the query layer: a caller's SQL condition run on one geo class of a data source.
// Names are ANSI, requests UTF-8 JSON {"where", "prefix"?, "geoClassId" | "geoClassType",
// "OwnerGeoClassId" | "OwnerGeoClassType"?, "retMaxItem"?}; every answer is a new UTF-8 JSON text
// for nkFreeMem (error JSON on failure), and *outLen (when given) receives its length plus 1.
#pragma once
#include <cstdint>

namespace nkquery {
// {"fields"?,"objs"?,"Error"}: at most retMaxItem objects (10 by default, 1 to 200) with ids,
// names, extents and field values; with an owner class, the owners whose components carry models.
char* QueryByAttr(const char* dataSource, const char* request, uint32_t* outLen);
// {"objs"?:[{"objId","name"?,"extent"}],"Error":{"ErrorCode":0}}: every matching object.
char* QueryGetExtent(const char* dataSource, const char* request, uint32_t* outLen);
}  // namespace nkquery
