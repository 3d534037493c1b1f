// Sets of tilesets, their tileset tables and tiles, bounding volumes, block tables and blocks.
#pragma once
#include <cstdint>

#include "nkcore/process.h"
#include "nkcore/table.h"

class CMyJsonObj;
class CNkCoordSys;
class CNkDataset;
class CNkGeoBlockRow;
class CNkGeoBlockTable;
class CNkGeoClass;
class CNkGeoModel;
class CNkMaterialTable;
class CNkTile;
class CNkTilesetTable;
class CNkBoundingVolume;

// A row of NK_SETOFTILESET; GetId() is the set id. It keeps its tables once opened.
class NKCORE_API CNkSetOfTileset : public CNkRow {
  NK_DECLARE_CLASS(CNkSetOfTileset)
 public:
  const NkWChar* GetType() const;
  const NkWChar* GetTypeName() const;
  const NkWChar* TilesetTableName() const;
  const NkWChar* GeoBlockTableName() const;  // "" when none
  const NkWChar* MaterialTableName() const;  // "" when none
  CNkTilesetTable* TilesetTable();           // +1, cached in the set; NULL (2)
  CNkGeoBlockTable* GeoBlockTable();         // +1, NULL (2) when none
  CNkMaterialTable* MaterialTable();         // +1, NULL (2) when none
  CNkCoordSys* GetCoordSys();                // +1, NULL without error when none
  CNkDataset* GetDataset();                  // +1
  int32_t Release() override;

 protected:
  explicit CNkSetOfTileset(nkcore::RowState* state);
  ~CNkSetOfTileset() override;
  friend struct nkcore::Access;
  CNkTilesetTable* m_tilesetTable = nullptr;
  CNkGeoBlockTable* m_blockTable = nullptr;
  CNkMaterialTable* m_materialTable = nullptr;
};

// The fields of a tile row that key its cached bodies.
struct CNkTileStamp {
  uint32_t geoClassId;  // as GetGeoClassId
  uint32_t lastUpdateTime;
  bool isSimply;
  bool isInstanced;
};

class NKCORE_API CNkTilesetTable : public CNkTable {  // rows are CNkTile
  NK_DECLARE_CLASS(CNkTilesetTable)
 public:
  CNkSetOfTileset* GetSetOfTileset();  // +1
  CNkTile* GetRow(uint32_t tileId);  // +1 or NULL (2); inside a read transaction its stamp is kept
  // The stamp of a tile that GetRow read on this connection, while no commit of any connection
  // (this one included) has moved the database's data version since; only inside a read
  // transaction that has read already (BeginRead and a first read), false otherwise and for a
  // tile not kept. Reads nothing from the database.
  bool FindTileStamp(uint32_t tileId, CNkTileStamp* out);
  CNkGeoClass* OpenGeoClassById(int32_t id,
                                bool withSet);  // NULL (2) unless the class is of this set

 protected:
  CNkTilesetTable(nkcore::TableState* state);
  ~CNkTilesetTable() override;
  friend struct nkcore::Access;
  friend class CNkSetOfTileset;
  uint32_t m_setId = 0;
  CNkSetOfTileset* m_set = nullptr;  // not counted: the set clears it when it goes
};

// One object of a tile as CNkTile::ReadObjects hands it: its texts and bytes stay valid only
// during the call that received them.
struct CNkTileObject {
  int32_t objId = 0;                               // OBJID
  const NkWChar* name = nullptr;                   // NAME, NULL when NULL
  NkWChar ownerType[64] = {}, ownerName[64] = {};  // OWNER as CNkGeoRow::GetOwner splits it
  const uint8_t* model = nullptr;  // the model blob's bytes, NULL when NULL, empty or no blob
  uint32_t modelLength = 0;
};
// Answers false to stop the read.
using CNkTileObjectVisit = bool (*)(void* context, const CNkTileObject& object);

class NKCORE_API CNkTile : public CNkRow {
  NK_DECLARE_CLASS(CNkTile)
 public:
  uint32_t GetTileId() const;
  uint32_t GetGeoClassId() const;   // 0xFFFFFFFF when GEOCLASS is NULL or -1
  int32_t GetParentTileId() const;  // -1 when PARENT is NULL
  double GetGeometricError() const;
  CNkBoundingVolume* GetBoundingVolume();         // +1, NULL (16)
  CNkBoundingVolume* GetContentBoundingVolume();  // +1, NULL without error when none
  bool GetIsAddMode() const;
  bool GetIsSimply() const;
  bool GetIsInstancedTile() const;
  uint32_t GetLastUpdateTime() const;
  bool GetCenter(double* lon, double* lat, double* h) const;
  CNkCursor* GetRows(bool readOnly);  // +1: the tile's geo rows by OBJID; NULL (2) without class
  // The tile's geo rows by OBJID in one statement, each with the bytes of one model column:
  // preferred where it holds a blob (NULL: never), else column; rows and blobs of one snapshot.
  // visit runs with the connection held. False when visit stopped or on error (on the tile).
  bool ReadObjects(const NkWChar* preferred, const NkWChar* column, CNkTileObjectVisit visit,
                   void* context);
  CNkTilesetTable* TilesetTable();  // +1

 protected:
  explicit CNkTile(nkcore::RowState* state);
  ~CNkTile() override;
  friend struct nkcore::Access;
};

// A 3D Tiles bounding volume as stored: region in radians and metres, box and sphere in ECEF
// metres.
class NKCORE_API CNkBoundingVolume : public CNkObject {
  NK_DECLARE_CLASS(CNkBoundingVolume)
 public:
  CMyJsonObj* CreateJson() const;  // new {"box"|"region"|"sphere": [...]} with the stored numbers

 protected:
  CNkBoundingVolume(const char* kind, const double* values, int count);
  ~CNkBoundingVolume() override;
  friend struct nkcore::Access;
  const char* m_kind;
  double m_values[12] = {};
  int m_count;
};

class NKCORE_API CNkBVBox : public CNkBoundingVolume {
  NK_DECLARE_CLASS(CNkBVBox)
 public:
  const double* Values() const { return m_values; }  // 12

 protected:
  explicit CNkBVBox(const double v[12]);
  ~CNkBVBox() override;
  friend struct nkcore::Access;
};

class NKCORE_API CNkBVSphere : public CNkBoundingVolume {
  NK_DECLARE_CLASS(CNkBVSphere)
 public:
  const double* Values() const { return m_values; }  // 4

 protected:
  explicit CNkBVSphere(const double v[4]);
  ~CNkBVSphere() override;
  friend struct nkcore::Access;
};

// A region. Sides are answered in degrees (true) or radians (false); the unit the region was built
// in is answered unconverted. Made with new and released with Release.
class NKCORE_API CNkBVRegion : public CNkBoundingVolume {
  NK_DECLARE_CLASS(CNkBVRegion)
 public:
  CNkBVRegion();  // empty; CNkGeoRow::GetExtent fills it
  double West(bool degrees) const { return Side(0, degrees); }
  double South(bool degrees) const { return Side(1, degrees); }
  double East(bool degrees) const { return Side(2, degrees); }
  double North(bool degrees) const { return Side(3, degrees); }
  double MinHeight() const { return m_values[4]; }
  double MaxHeigh() const { return m_values[5]; }
  // w, s, e, n, minH, maxH; inDegrees tells the unit of the four sides.
  void Set(const double v[6], bool inDegrees);

 protected:
  ~CNkBVRegion() override;
  friend struct nkcore::Access;
  double Side(int i, bool degrees) const;
  bool m_degrees = false;
};

class NKCORE_API CNkGeoBlockTable : public CNkTable {  // rows are CNkGeoBlockRow
  NK_DECLARE_CLASS(CNkGeoBlockTable)
 public:
  CNkSetOfTileset* GetSetOfTileset();                    // +1
  CNkGeoBlockRow* GetGeoRowByName(const NkWChar* name);  // +1, NULL (2); case ignored

 protected:
  CNkGeoBlockTable(nkcore::TableState* state);
  ~CNkGeoBlockTable() override;
  friend struct nkcore::Access;
  friend class CNkSetOfTileset;
  uint32_t m_setId = 0;
  CNkSetOfTileset* m_set = nullptr;  // not counted
};

class NKCORE_API CNkGeoBlockRow : public CNkRow {
  NK_DECLARE_CLASS(CNkGeoBlockRow)
 public:
  const NkWChar* GetName() const;  // BLKNAME; GetId() is the block id (BLKID)
  CNkGeoModel* GetModel();         // +1, NULL (16 or 5); never with an ECI centre

 protected:
  explicit CNkGeoBlockRow(nkcore::RowState* state);
  ~CNkGeoBlockRow() override;
  friend struct nkcore::Access;
};
