// Data classes (rows of NK_DATACLASS opened as tables), geo classes and their geo rows (objects
// with names, owners, extents and model blobs).
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "nkcore/process.h"
#include "nkcore/table.h"

class CNkBVRegion;
class CNkDataset;
class CNkGeoModel;
class CNkGeoRow;
class CNkTilesetTable;

class NKCORE_API CNkDataClass : public CNkTable {
  NK_DECLARE_CLASS(CNkDataClass)
 public:
  int32_t ClassId() const { return m_classId; }
  const NkWChar* ClassType() const { return m_type.c_str(); }  // TYPE
  const NkWChar* ClassTypeName() const;                        // TYPENAME, NULL when NULL
  int32_t ObjRefClassId() const { return m_objRef; }           // OBJREF, -1 when NULL
  int32_t OwnerClassId() const { return m_owner; }             // OWNER, -1 when NULL
  int32_t ModelRefClassId() const { return m_modelRef; }       // MODELREF, -1 when NULL
  std::vector<int32_t> GetClassIdsOfModelRefThis() const;      // classes whose MODELREF is this id
  CNkDataset* GetDataset();                                    // +1

 protected:
  CNkDataClass(nkcore::TableState* state);
  ~CNkDataClass() override;
  friend struct nkcore::Access;
  int32_t m_classId = 0;
  CNkString m_type;
  std::optional<CNkString> m_typeName;
  int32_t m_objRef = -1, m_owner = -1, m_modelRef = -1;
  std::optional<uint32_t> m_setId;  // SOTID
};

class NKCORE_API CNkGeoClass : public CNkDataClass {  // rows are CNkGeoRow
  NK_DECLARE_CLASS(CNkGeoClass)
 public:
  CNkTilesetTable* TilesetTable();      // +1, NULL when the class has no set
  CNkGeoRow* GetGeoRow(int32_t objId);  // +1 writable, NULL (2)

 protected:
  CNkGeoClass(nkcore::TableState* state);
  ~CNkGeoClass() override;
  friend struct nkcore::Access;
};

class NKCORE_API CNkGeoRow : public CNkRow {
  NK_DECLARE_CLASS(CNkGeoRow)
 public:
  int32_t GetObjId() const;        // OBJID
  const NkWChar* GetName() const;  // NAME, NULL when NULL
  int32_t GetTileId() const;       // TILE, -1 when NULL
  // OWNER "Type.Name" split at its first '.' after the first character, each cut to 63 units.
  bool GetOwner(NkWChar type[64], NkWChar name[64]) const;
  bool GetExtent(CNkBVRegion* region) const;  // the six EXTENT* columns; false when any is NULL
  CNkGeoModel* GetModel(bool simplified);     // +1: SIMPMODEL when true, MODEL when false
  CNkGeoModel* GetCompiledModel();            // +1: COMPMODEL
  bool GetRefModel(NkWChar refClass[256], NkWChar refName[256]) const;

 protected:
  explicit CNkGeoRow(nkcore::RowState* state);
  ~CNkGeoRow() override;
  friend struct nkcore::Access;
};
