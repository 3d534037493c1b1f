// Export shims of the geo-class lookups.
#include "nkframe/ExportFrame.h"
#include "nktiles/GeoClassLookup.h"
#include "norka/nk_datasources.h"

using nkframe::AnsiArg;
using nkframe::Guarded;

extern "C" {

NORKA_API uint32_t nkGetGeoClassIdByTypeA(const char* dataSource, const char* typeName) {
  return Guarded("nkGetGeoClassIdByTypeA", nktiles::kNoGeoClass,
                 [&] { return nktiles::GetGeoClassIdByType(dataSource, typeName); });
}

NORKA_API uint32_t nkGetGeoClassIdByTypeW(const NkWChar* dataSource, const NkWChar* typeName) {
  return Guarded("nkGetGeoClassIdByTypeW", nktiles::kNoGeoClass,
                 [&] { return nkGetGeoClassIdByTypeA(AnsiArg(dataSource), AnsiArg(typeName)); });
}

NORKA_API char* nkGetGeoClassTypeByIdA(const char* dataSource, uint32_t classId) {
  return Guarded("nkGetGeoClassTypeByIdA", static_cast<char*>(nullptr),
                 [&] { return nktiles::GetGeoClassTypeById(dataSource, classId); });
}

NORKA_API NkWChar* nkGetGeoClassTypeByIdW(const NkWChar* dataSource, uint32_t classId) {
  return Guarded("nkGetGeoClassTypeByIdW", static_cast<NkWChar*>(nullptr), [&] {
    return nkframe::WidenAnsiAnswer(nkGetGeoClassTypeByIdA(AnsiArg(dataSource), classId));
  });
}

}  // extern "C"
