// The attribute answers of the query layer: reading one object's attributes, the field list of a
// class, updating an object's values and changing a class's attribute schema. Names are ANSI,
// requests UTF-8 JSON; every answer is a new UTF-8 JSON text for nkFreeMem (error JSON on
// failure), and *outLen (when given) receives its length plus 1.
#pragma once
#include <cstdint>

namespace nkquery {
// The object by class id and object id.
char* QueryAttr(const char* dataSource, int32_t geoClassId, int32_t objId, bool fieldList,
                uint32_t* outLen);
// The object by its key "<class type>_<object name>" (split at the first "_").
char* QueryAttr2(const char* dataSource, const char* objectKey, bool fieldList, uint32_t* outLen);
// The attribute field definitions that apply to the class.
char* AttrFields(const char* dataSource, int32_t geoClassId, uint32_t* outLen);
// {"Source":{"GeoClass","ObjId"},"Attrs":{field: value}}: every value is checked before the row
// is written in one transaction.
char* UpdateAttr(const char* dataSource, const char* request, uint32_t* outLen);
// {"Source":{"GeoClass"},"drop":[...],"modi":[...],"add":[...]}: checked whole, then applied in
// one transaction that a failure rolls back.
char* AlterAttrTable(const char* dataSource, const char* request, uint32_t* outLen);
}  // namespace nkquery
