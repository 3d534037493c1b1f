// Export shims of the attribute answers: reading, field lists, updates and schema changes.
#include "nkquery/Attributes.h"
#include "nkframe/ExportFrame.h"
#include "norka/nk_attributes.h"

using nkframe::AnsiArg;
using nkframe::Guarded;

extern "C" {

NORKA_API char* nkQueryAttrA(const char* dataSource, int32_t geoClassId, int32_t objId,
                             bool fieldList, uint32_t* outLen) {
  if (outLen == nullptr) return nullptr;
  *outLen = 0;
  return Guarded<char*>("nkQueryAttrA", nullptr, [&] {
    return nkquery::QueryAttr(dataSource, geoClassId, objId, fieldList, outLen);
  });
}

NORKA_API char* nkQueryAttrW(const NkWChar* dataSource, int32_t geoClassId, int32_t objId,
                             bool fieldList, uint32_t* outLen) {
  return Guarded<char*>("nkQueryAttrW", nullptr, [&] {
    return nkQueryAttrA(AnsiArg(dataSource), geoClassId, objId, fieldList, outLen);
  });
}

NORKA_API char* nkQueryAttr2A(const char* dataSource, const char* objectKey, bool fieldList,
                              uint32_t* outLen) {
  if (outLen == nullptr) return nullptr;
  *outLen = 0;
  return Guarded<char*>("nkQueryAttr2A", nullptr, [&] {
    return nkquery::QueryAttr2(dataSource, objectKey, fieldList, outLen);
  });
}

NORKA_API char* nkQueryAttr2W(const NkWChar* dataSource, const NkWChar* objectKey, bool fieldList,
                              uint32_t* outLen) {
  return Guarded<char*>("nkQueryAttr2W", nullptr, [&] {
    return nkQueryAttr2A(AnsiArg(dataSource), AnsiArg(objectKey), fieldList, outLen);
  });
}

NORKA_API char* nkAttrFieldsA(const char* dataSource, int32_t geoClassId, uint32_t* outLen) {
  if (outLen == nullptr) return nullptr;
  *outLen = 0;
  return Guarded<char*>("nkAttrFieldsA", nullptr,
                        [&] { return nkquery::AttrFields(dataSource, geoClassId, outLen); });
}

NORKA_API char* nkAttrFieldsW(const NkWChar* dataSource, int32_t geoClassId, uint32_t* outLen) {
  return Guarded<char*>("nkAttrFieldsW", nullptr,
                        [&] { return nkAttrFieldsA(AnsiArg(dataSource), geoClassId, outLen); });
}

NORKA_API char* nkUpdateAttrA(const char* dataSource, const char* request, uint32_t* outLen) {
  if (outLen != nullptr) *outLen = 0;
  return Guarded<char*>("nkUpdateAttrA", nullptr,
                        [&] { return nkquery::UpdateAttr(dataSource, request, outLen); });
}

NORKA_API char* nkUpdateAttrW(const NkWChar* dataSource, const char* request, uint32_t* outLen) {
  return Guarded<char*>("nkUpdateAttrW", nullptr,
                        [&] { return nkUpdateAttrA(AnsiArg(dataSource), request, outLen); });
}

NORKA_API char* nkAlterAttrTableA(const char* dataSource, const char* request, uint32_t* outLen) {
  if (outLen != nullptr) *outLen = 0;
  return Guarded<char*>("nkAlterAttrTableA", nullptr,
                        [&] { return nkquery::AlterAttrTable(dataSource, request, outLen); });
}

NORKA_API char* nkAlterAttrTableW(const NkWChar* dataSource, const char* request,
                                  uint32_t* outLen) {
  return Guarded<char*>("nkAlterAttrTableW", nullptr,
                        [&] { return nkAlterAttrTableA(AnsiArg(dataSource), request, outLen); });
}

}  // extern "C"
