// CNkTile: a row of a set's tileset table (ids, tree links, flags, volumes, centre) and its
// objects, the rows of its class with TILE = the tile's id in OBJID order.
#include "common/access.h"
#include "common/errors.h"
#include "common/text.h"
#include "model/factories.h"
#include "model/row_fields.h"
#include "model/volumes.h"
#include "nkcore/dataclass.h"
#include "nkcore/dataset.h"
#include "nkcore/tileset.h"

// Reads a tile's ids, flags, volumes and centre from its row, and leads from the tile to its
// objects. GetRows first resolves the tile's class through GeoClassOfTile, which asks the
// connection's dataset, and then queries that class for rows whose TILE is this tile's id. Errors
// met on the dataset or the class are copied to the tile, so callers need to look only there.
NK_IMPLEMENT_CLASS(CNkTile, CNkRow)

using namespace nkcore;

CNkTile::CNkTile(RowState* state) : CNkRow(state) {}
CNkTile::~CNkTile() = default;

uint32_t CNkTile::GetTileId() const {
  return static_cast<uint32_t>(m_row->rowid);
}

uint32_t CNkTile::GetGeoClassId() const {
  ConnLock lock(m_row->conn->mutex);
  int64_t v = 0;
  // 0xFFFFFFFF stands for "no class", whether the column is missing, unreadable or -1.
  // GeoClassOfTile tests for this same value.
  if (!IntField(*m_row, "GEOCLASS", v) || v == -1) return 0xFFFFFFFF;
  return static_cast<uint32_t>(v);
}

int32_t CNkTile::GetParentTileId() const {
  ConnLock lock(m_row->conn->mutex);
  return static_cast<int32_t>(IntOr(*m_row, "PARENT", -1));
}

double CNkTile::GetGeometricError() const {
  ConnLock lock(m_row->conn->mutex);
  return RealOr(*m_row, "GEOMETRICERROR", 0);
}

CNkBoundingVolume* CNkTile::GetBoundingVolume() {
  ConnLock lock(m_row->conn->mutex);
  bool isNull = false;
  std::string text = Utf8Field(*m_row, "BV", &isNull);
  CNkBoundingVolume* bv = isNull ? nullptr : ParseVolume(text);
  // Missing and unparsable volumes end in the same error 16, as a tile is expected to have this
  // volume.
  if (bv == nullptr) Raise(this, 16, err::kNoVolume, {Decimal(GetTileId())});
  return bv;
}

CNkBoundingVolume* CNkTile::GetContentBoundingVolume() {
  ConnLock lock(m_row->conn->mutex);
  bool isNull = false;
  std::string text = Utf8Field(*m_row, "CONTENTBV", &isNull);
  // The content volume is optional: a NULL or empty column returns null and raises no error here.
  return isNull || text.empty() ? nullptr : ParseVolume(text);
}

bool CNkTile::GetIsAddMode() const {
  ConnLock lock(m_row->conn->mutex);
  return IntOr(*m_row, "ADDMODE", 0) != 0;
}

bool CNkTile::GetIsSimply() const {
  ConnLock lock(m_row->conn->mutex);
  return IntOr(*m_row, "SIMPLIFIED", 0) != 0;
}

bool CNkTile::GetIsInstancedTile() const {
  ConnLock lock(m_row->conn->mutex);
  return IntOr(*m_row, "INSTANCED", 0) != 0;
}

uint32_t CNkTile::GetLastUpdateTime() const {
  ConnLock lock(m_row->conn->mutex);
  return static_cast<uint32_t>(IntOr(*m_row, "LastUpdateTime", 0));
}

bool CNkTile::GetCenter(double* lon, double* lat, double* h) const {
  ConnLock lock(m_row->conn->mutex);
  // Longitude and latitude must both be present, or the outputs stay untouched. A missing height
  // does not fail the call and reads as 0. Each output pointer may be null.
  if (IsNullField(*m_row, "CENTERLON") || IsNullField(*m_row, "CENTERLAT")) return false;
  if (lon) *lon = RealOr(*m_row, "CENTERLON", 0);
  if (lat) *lat = RealOr(*m_row, "CENTERLAT", 0);
  if (h) *h = RealOr(*m_row, "CENTERH", 0);
  return true;
}

namespace nkcore {

CNkGeoClass* GeoClassOfTile(CNkTile* tile, ConnState& c) {
  const uint32_t classId = tile->GetGeoClassId();
  if (classId == 0xFFFFFFFF) {
    Raise(tile, 2, err::kTileNoClass, {Decimal(tile->GetTileId())});
    return nullptr;
  }
  CNkDataset* d = DatasetOf(c);
  CNkGeoClass* cls = d->OpenGeoClassById(static_cast<int32_t>(classId), false);
  // The dataset holds the reason for the failure, and releasing it may end it, so the copy comes
  // first.
  if (cls == nullptr) CopyError(tile, d);
  d->Release();
  return cls;
}

}  // namespace nkcore

CNkCursor* CNkTile::GetRows(bool readOnly) {
  CNkGeoClass* cls = GeoClassOfTile(this, *m_row->conn);
  if (cls == nullptr) return nullptr;
  CNkQueryFilter f(u"TILE = ?");
  // Fills the single "?" of the filter; the id is bound as a number and not written into the
  // condition.
  f.Bindings().Int(GetTileId());
  CNkCursor* c = cls->QueryRows(&f, readOnly);
  // Must run before cls is released, for the error lives on the class object.
  if (c == nullptr) CopyError(this, cls);
  cls->Release();
  return c;
}

CNkTilesetTable* CNkTile::TilesetTable() {
  // A row without a table has nothing to return. Otherwise the caller gets its own reference and
  // must release it. The cast relies on tiles being made only as rows of a tileset table.
  if (m_row->table == nullptr) return nullptr;
  m_row->table->AddRef();
  return static_cast<CNkTilesetTable*>(m_row->table);
}
