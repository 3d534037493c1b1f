// The dataset of a model database: its sets of tilesets, data classes and system tables.
#pragma once
#include <cstdint>

#include "nkcore/process.h"
#include "nkfcu/NkObject.h"

class CNkCoordSysTable;
class CNkCursor;
class CNkDataOPLogTable;
class CNkDBDataSource;
class CNkGeoClass;
class CNkSetOfTileset;
class CNkTable;
class CNkTechniqueTable;
class CNkTextureTable;
namespace nkcore {
struct Access;
struct DatasetState;
}  // namespace nkcore

class NKCORE_API CNkDataset : public CNkObject {
  NK_DECLARE_CLASS(CNkDataset)
 public:
  CNkDBDataSource* GetDataSource();                       // +1
  CNkCursor* GetAllSetOfTilesets();                       // +1: rows CNkSetOfTileset by id
  CNkSetOfTileset* OpenSetOfTilesetById(uint32_t setId);  // +1 or NULL (2)
  // The data class by OBJID / by TYPE (case ignored), opened as CNkGeoClass. With withSet and
  // outSet given, *outSet = the class's set (+1, NULL when it has none).
  CNkGeoClass* OpenGeoClassById(int32_t id, CNkSetOfTileset** outSet, bool withSet);
  CNkGeoClass* OpenGeoClassById(int32_t id, bool withSet);
  CNkGeoClass* OpenGeoClassByType(const NkWChar* type, CNkSetOfTileset** outSet, bool withSet);
  CNkGeoClass* OpenGeoClassByType(const NkWChar* type, bool withSet);
  // System tables: the same object on every call (+1 each); NULL (2) when missing.
  CNkTable* GetDataClassTable();         // NK_DATACLASS, plain rows
  CNkTable* GetGeoColumRegistryTable();  // GeoColumRegistry, plain rows
  CNkTextureTable* GetTextureTable();
  CNkTechniqueTable* GetTechniqueTable();
  CNkCoordSysTable* GetCoordSysTable();
  CNkDataOPLogTable* GetDataOPLogTable();
  int32_t Release() override;

 protected:
  ~CNkDataset() override;

 private:
  friend struct nkcore::Access;
  explicit CNkDataset(nkcore::DatasetState* state);
  nkcore::DatasetState* m_state;
};
