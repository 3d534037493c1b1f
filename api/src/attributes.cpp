// Export shims of the attribute answers: reading, field lists, updates and schema changes.
#include "nkquery/Attributes.h"
#include "ExportShim.h"
#include "norka/nk_attributes.h"

using namespace nkapi;

extern "C" {

// Answers attribute reads, field lists, attribute updates and table changes by forwarding to
// nkquery. An A function hands Shim its own name, the value kNoText, a condition on outLen and a
// lambda holding the real call. The matching W function converts its wide arguments with AnsiArg
// and calls the A function inside its own Shim, so the outLen condition is written once, in the A
// form.
NORKA_API char* nkQueryAttrA(const char* dataSource, int32_t geoClassId, int32_t objId,
                             bool fieldList, uint32_t* outLen) {
  return Shim("nkQueryAttrA", kNoText, Required(outLen) && Zeroed(outLen),
              [&] { return nkquery::QueryAttr(dataSource, geoClassId, objId, fieldList, outLen); });
}

NORKA_API char* nkQueryAttrW(const NkWChar* dataSource, int32_t geoClassId, int32_t objId,
                             bool fieldList, uint32_t* outLen) {
  return Shim("nkQueryAttrW", kNoText, [&] {
    // Any temporary that AnsiArg makes lasts until the end of this full expression, so the text
    // stays valid for the whole nkQueryAttrA call. Keep the conversion inside the argument list.
    return nkQueryAttrA(AnsiArg(dataSource), geoClassId, objId, fieldList, outLen);
  });
}

NORKA_API char* nkQueryAttr2A(const char* dataSource, const char* objectKey, bool fieldList,
                              uint32_t* outLen) {
  // The order around && matters: Zeroed(outLen) runs after Required(outLen) has held, and both are
  // evaluated before the lambda can run.
  return Shim("nkQueryAttr2A", kNoText, Required(outLen) && Zeroed(outLen),
              [&] { return nkquery::QueryAttr2(dataSource, objectKey, fieldList, outLen); });
}

NORKA_API char* nkQueryAttr2W(const NkWChar* dataSource, const NkWChar* objectKey, bool fieldList,
                              uint32_t* outLen) {
  return Shim("nkQueryAttr2W", kNoText, [&] {
    return nkQueryAttr2A(AnsiArg(dataSource), AnsiArg(objectKey), fieldList, outLen);
  });
}

NORKA_API char* nkAttrFieldsA(const char* dataSource, int32_t geoClassId, uint32_t* outLen) {
  return Shim("nkAttrFieldsA", kNoText, Required(outLen) && Zeroed(outLen),
              [&] { return nkquery::AttrFields(dataSource, geoClassId, outLen); });
}

NORKA_API char* nkAttrFieldsW(const NkWChar* dataSource, int32_t geoClassId, uint32_t* outLen) {
  return Shim("nkAttrFieldsW", kNoText,
              [&] { return nkAttrFieldsA(AnsiArg(dataSource), geoClassId, outLen); });
}

NORKA_API char* nkUpdateAttrA(const char* dataSource, const char* request, uint32_t* outLen) {
  return Shim("nkUpdateAttrA", kNoText, Zeroed(outLen),
              [&] { return nkquery::UpdateAttr(dataSource, request, outLen); });
}

NORKA_API char* nkUpdateAttrW(const NkWChar* dataSource, const char* request, uint32_t* outLen) {
  // dataSource is the one wide argument; request is char in both forms and passes through
  // unconverted, so the caller must have encoded it already.
  return Shim("nkUpdateAttrW", kNoText,
              [&] { return nkUpdateAttrA(AnsiArg(dataSource), request, outLen); });
}

NORKA_API char* nkAlterAttrTableA(const char* dataSource, const char* request, uint32_t* outLen) {
  return Shim("nkAlterAttrTableA", kNoText, Zeroed(outLen),
              [&] { return nkquery::AlterAttrTable(dataSource, request, outLen); });
}

NORKA_API char* nkAlterAttrTableW(const NkWChar* dataSource, const char* request,
                                  uint32_t* outLen) {
  return Shim("nkAlterAttrTableW", kNoText,
              [&] { return nkAlterAttrTableA(AnsiArg(dataSource), request, outLen); });
}

}  // extern "C"
