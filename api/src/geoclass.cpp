// Export shims of the geo-class lookups.
#include "ExportShim.h"
#include "nktiles/GeoClassLookup.h"
#include "norka/nk_datasources.h"

using namespace nkapi;

extern "C" {

// Looks up a geo-class id by type name and a type name by id, both through nktiles. The W forms
// convert their arguments and reuse the A forms; the id lookups give Shim kNoGeoClass, so code
// that tests for a missing class should compare with that constant.
NORKA_API uint32_t nkGetGeoClassIdByTypeA(const char* dataSource, const char* typeName) {
  return Shim("nkGetGeoClassIdByTypeA", nktiles::kNoGeoClass,
              [&] { return nktiles::GetGeoClassIdByType(dataSource, typeName); });
}

NORKA_API uint32_t nkGetGeoClassIdByTypeW(const NkWChar* dataSource, const NkWChar* typeName) {
  return Shim("nkGetGeoClassIdByTypeW", nktiles::kNoGeoClass,
              [&] { return nkGetGeoClassIdByTypeA(AnsiArg(dataSource), AnsiArg(typeName)); });
}

NORKA_API char* nkGetGeoClassTypeByIdA(const char* dataSource, uint32_t classId) {
  return Shim("nkGetGeoClassTypeByIdA", kNoText,
              [&] { return nktiles::GetGeoClassTypeById(dataSource, classId); });
}

NORKA_API NkWChar* nkGetGeoClassTypeByIdW(const NkWChar* dataSource, uint32_t classId) {
  return Shim("nkGetGeoClassTypeByIdW", kNoWideText, [&] {
    // The answer needs converting as well as the argument: the narrow text from the A form goes
    // through WidenAnsiAnswer.
    return nkframe::WidenAnsiAnswer(nkGetGeoClassTypeByIdA(AnsiArg(dataSource), classId));
  });
}

}  // extern "C"
