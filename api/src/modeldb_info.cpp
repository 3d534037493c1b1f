// Export shims of the model-database information answers and the tileset statistics job.
#include "nkframe/ExportFrame.h"
#include "nktiles/ModelDbInfo.h"
#include "nktiles/TilesetInfo.h"
#include "norka/nk_modeldb.h"

extern "C" {

NORKA_API char* nkGetSetOfTilesetListJsonA(const char* dataSource) {
  return nkframe::Guarded<char*>("nkGetSetOfTilesetListJsonA", nullptr,
                                 [&] { return nktiles::GetSetOfTilesetListJson(dataSource); });
}

NORKA_API char* nkGetMaterialListJsonA(const char* dataSource, uint32_t sotId) {
  return nkframe::Guarded<char*>("nkGetMaterialListJsonA", nullptr,
                                 [&] { return nktiles::GetMaterialListJson(dataSource, sotId); });
}

NORKA_API char* nkGetMaterialDefJsonA(const char* dataSource, uint32_t sotId,
                                      const char* materialName) {
  return nkframe::Guarded<char*>("nkGetMaterialDefJsonA", nullptr, [&] {
    return nktiles::GetMaterialDefJson(dataSource, sotId, materialName);
  });
}

NORKA_API char* nkGetTechDefJsonA(const char* dataSource, const char* techName) {
  return nkframe::Guarded<char*>("nkGetTechDefJsonA", nullptr,
                                 [&] { return nktiles::GetTechDefJson(dataSource, techName); });
}

NORKA_API char* nkGetTechShaderA(const char* dataSource, const char* techName,
                                 const char* shaderType) {
  return nkframe::Guarded<char*>("nkGetTechShaderA", nullptr, [&] {
    return nktiles::GetTechShader(dataSource, techName, shaderType);
  });
}

NORKA_API char* nkGetDataClassJsonA(const char* dataSource) {
  return nkframe::Guarded<char*>("nkGetDataClassJsonA", nullptr,
                                 [&] { return nktiles::GetDataClassJson(dataSource); });
}

NORKA_API char* nkGetTilesetInfoJson1A(const char* dataSource, uint32_t geoClassId, bool restart) {
  return nkframe::Guarded<char*>("nkGetTilesetInfoJson1A", nullptr, [&] {
    return nktiles::GetTilesetInfoJson(dataSource, geoClassId, nullptr, restart);
  });
}

NORKA_API char* nkGetTilesetInfoJson2A(const char* dataSource, const char* geoClassType,
                                       bool restart) {
  return nkframe::Guarded<char*>("nkGetTilesetInfoJson2A", nullptr, [&] {
    return nktiles::GetTilesetInfoJsonByType(dataSource, geoClassType, restart);
  });
}

NORKA_API char* nkGetAllTilesetInfoJsonA(const char* dataSource, bool restart) {
  return nkframe::Guarded<char*>("nkGetAllTilesetInfoJsonA", nullptr, [&] {
    return nktiles::GetTilesetInfoJson(dataSource, nktiles::kAllGeoClasses, nullptr, restart);
  });
}

}  // extern "C"
