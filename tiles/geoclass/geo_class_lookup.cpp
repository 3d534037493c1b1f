// Geo classes by type and by id. No error handle is handed out: every failure answers the
// neutral value, and the pool's error handle is closed here.
#include "nkcore/dataclass.h"
#include "nkcore/dataset.h"
#include "nkcore/dbdatasource.h"
#include "nkcore/pool.h"
#include "nkcore/tileset.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkRef.h"
#include "nkfcu/NkString.h"
#include "nkframe/ExportFrame.h"
#include "nktiles/GeoClassLookup.h"

namespace nktiles {
namespace {

CNkRef<CNkDataset> OpenDatasetOf(const char* dataSource) {
  CNkErrorHandle error;  // not handed out
  CNkRef<CNkThreadDBDataSource> connection(
      CConnectionPool::CreateInstance(true)->GetConnection(dataSource, error.Out()));
  if (!connection) return {};
  CNkRef<CNkDBDataSource> ds(connection->DS());
  return CNkRef<CNkDataset>(ds->OpenDataset());
}

}  // namespace

uint32_t GetGeoClassIdByType(const char* dataSource, const char* typeName) {
  CNkRef<CNkDataset> dataset = OpenDatasetOf(dataSource);
  if (!dataset) return kNoGeoClass;
  nkframe::WideFromAnsi type(typeName);
  CNkSetOfTileset* set = nullptr;
  CNkRef<CNkGeoClass> geoClass(dataset->OpenGeoClassByType(type, &set, true));
  CNkRef<CNkSetOfTileset> heldSet(set);  // only released
  return geoClass ? static_cast<uint32_t>(geoClass->ClassId()) : kNoGeoClass;
}

char* GetGeoClassTypeById(const char* dataSource, uint32_t classId) {
  CNkRef<CNkDataset> dataset = OpenDatasetOf(dataSource);
  if (!dataset) return nullptr;
  CNkSetOfTileset* set = nullptr;
  CNkRef<CNkGeoClass> geoClass(
      dataset->OpenGeoClassById(static_cast<int32_t>(classId), &set, true));
  CNkRef<CNkSetOfTileset> heldSet(set);
  if (!geoClass) return nullptr;
  return NkAnswerDup(CNkString(geoClass->ClassType()).ToAnsi());
}

}  // namespace nktiles
