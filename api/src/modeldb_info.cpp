// Export shims of the model-database information answers and the tileset statistics job.
#include "ExportShim.h"
#include "nktiles/ModelDbInfo.h"
#include "nktiles/TilesetInfo.h"
#include "norka/nk_modeldb.h"

using namespace nkapi;

extern "C" {

// Serves model-database facts as text: tileset sets, materials, techniques, shaders, data classes
// and tileset statistics. The shims set no conditions of their own and pass their arguments
// straight to nktiles. There are only narrow forms here, so no text is converted. The three
// statistics exports differ in how they name the geo-class: by id, by type text, or all at once.
NORKA_API char* nkGetSetOfTilesetListJsonA(const char* dataSource) {
  return Shim("nkGetSetOfTilesetListJsonA", kNoText,
              [&] { return nktiles::GetSetOfTilesetListJson(dataSource); });
}

NORKA_API char* nkGetMaterialListJsonA(const char* dataSource, uint32_t sotId) {
  return Shim("nkGetMaterialListJsonA", kNoText,
              [&] { return nktiles::GetMaterialListJson(dataSource, sotId); });
}

NORKA_API char* nkGetMaterialDefJsonA(const char* dataSource, uint32_t sotId,
                                      const char* materialName) {
  return Shim("nkGetMaterialDefJsonA", kNoText,
              [&] { return nktiles::GetMaterialDefJson(dataSource, sotId, materialName); });
}

NORKA_API char* nkGetTechDefJsonA(const char* dataSource, const char* techName) {
  return Shim("nkGetTechDefJsonA", kNoText,
              [&] { return nktiles::GetTechDefJson(dataSource, techName); });
}

NORKA_API char* nkGetTechShaderA(const char* dataSource, const char* techName,
                                 const char* shaderType) {
  return Shim("nkGetTechShaderA", kNoText,
              [&] { return nktiles::GetTechShader(dataSource, techName, shaderType); });
}

NORKA_API char* nkGetDataClassJsonA(const char* dataSource) {
  return Shim("nkGetDataClassJsonA", kNoText,
              [&] { return nktiles::GetDataClassJson(dataSource); });
}

NORKA_API char* nkGetTilesetInfoJson1A(const char* dataSource, uint32_t geoClassId, bool restart) {
  return Shim("nkGetTilesetInfoJson1A", kNoText, [&] {
    // The third argument is nullptr in both direct calls of GetTilesetInfoJson in this code; the
    // class is chosen by the id alone.
    return nktiles::GetTilesetInfoJson(dataSource, geoClassId, nullptr, restart);
  });
}

NORKA_API char* nkGetTilesetInfoJson2A(const char* dataSource, const char* geoClassType,
                                       bool restart) {
  // The type text goes to a separate nktiles function, so no id lookup is needed here first.
  return Shim("nkGetTilesetInfoJson2A", kNoText,
              [&] { return nktiles::GetTilesetInfoJsonByType(dataSource, geoClassType, restart); });
}

NORKA_API char* nkGetAllTilesetInfoJsonA(const char* dataSource, bool restart) {
  return Shim("nkGetAllTilesetInfoJsonA", kNoText, [&] {
    // All classes are asked for with the marker kAllGeoClasses in place of an id. Passing that
    // same value as geoClassId to nkGetTilesetInfoJson1A therefore makes the identical call.
    return nktiles::GetTilesetInfoJson(dataSource, nktiles::kAllGeoClasses, nullptr, restart);
  });
}

}  // extern "C"
