// CNkSetOfTileset: a row of NK_SETOFTILESET that keeps its tileset, block and material tables
// once opened (they know the set without holding it, so nothing keeps a cycle alive).
#include "common/access.h"
#include "common/errors.h"
#include "common/text.h"
#include "model/factories.h"
#include "model/row_fields.h"
#include "nkcore/coordsys.h"
#include "nkcore/dataset.h"
#include "nkcore/material.h"
#include "nkcore/tileset.h"

// Opens the tables a set names in its row on first use and keeps one counted reference to each.
// Later calls hand out the same table object with a further reference for the caller. The tileset
// and block tables also get the set's id and an uncounted pointer back to it, which the destructor
// clears. Opening and caching happen under the connection's lock, so two threads cannot both open
// the same table.
NK_IMPLEMENT_CLASS(CNkSetOfTileset, CNkRow)

using namespace nkcore;

CNkSetOfTileset::CNkSetOfTileset(RowState* state) : CNkRow(state) {}

CNkSetOfTileset::~CNkSetOfTileset() {
  if (m_tilesetTable != nullptr) {
    // Others may still hold the table after this set is gone, so its back pointer must not dangle.
    // It is cleared only if it still names this set, which leaves a link to another set object
    // intact.
    if (m_tilesetTable->m_set == this) m_tilesetTable->m_set = nullptr;
    m_tilesetTable->Release();
  }
  if (m_blockTable != nullptr) {
    if (m_blockTable->m_set == this) m_blockTable->m_set = nullptr;
    m_blockTable->Release();
  }
  if (m_materialTable != nullptr) m_materialTable->Release();
}

// Under the connection's lock: a table that knows this set never sees it half gone.
int32_t CNkSetOfTileset::Release() {
  return ReleaseUnderConnLock(*this, *m_row->ds, *m_row->conn);
}

const NkWChar* CNkSetOfTileset::GetType() const {
  ConnLock lock(m_row->conn->mutex);
  return OrEmpty(TextField(*m_row, "TYPE"));
}
const NkWChar* CNkSetOfTileset::GetTypeName() const {
  ConnLock lock(m_row->conn->mutex);
  return OrEmpty(TextField(*m_row, "TYPENAME"));
}
const NkWChar* CNkSetOfTileset::TilesetTableName() const {
  ConnLock lock(m_row->conn->mutex);
  return OrEmpty(TextField(*m_row, "TILESETTABLE"));
}
const NkWChar* CNkSetOfTileset::GeoBlockTableName() const {
  ConnLock lock(m_row->conn->mutex);
  return OrEmpty(TextField(*m_row, "GEOBLOCKTABLE"));
}
const NkWChar* CNkSetOfTileset::MaterialTableName() const {
  ConnLock lock(m_row->conn->mutex);
  return OrEmpty(TextField(*m_row, "MATERIALTABLE"));
}

CNkTilesetTable* CNkSetOfTileset::TilesetTable() {
  // TilesetTableName takes this same lock again below, so the connection's mutex must allow its
  // owner to re-enter.
  ConnLock lock(m_row->conn->mutex);
  if (m_tilesetTable == nullptr) {
    CNkTable* t = OpenTableOf(*m_row->conn, View(TilesetTableName()), TableKind::Tileset, this);
    // A failed open is not remembered: the member stays null and the next call tries again.
    if (t == nullptr) return nullptr;
    // The reference from OpenTableOf stays with the set until its destructor. The AddRef below
    // adds the caller's own, so the caller must release what it gets.
    m_tilesetTable = static_cast<CNkTilesetTable*>(t);
    m_tilesetTable->m_setId = GetId();
    m_tilesetTable->m_set = this;
  }
  m_tilesetTable->AddRef();
  return m_tilesetTable;
}

CNkGeoBlockTable* CNkSetOfTileset::GeoBlockTable() {
  ConnLock lock(m_row->conn->mutex);
  if (m_blockTable == nullptr) {
    CNkTable* t = OpenTableOf(*m_row->conn, View(GeoBlockTableName()), TableKind::Block, this);
    if (t == nullptr) return nullptr;
    m_blockTable = static_cast<CNkGeoBlockTable*>(t);
    m_blockTable->m_setId = GetId();
    m_blockTable->m_set = this;
  }
  m_blockTable->AddRef();
  return m_blockTable;
}

CNkMaterialTable* CNkSetOfTileset::MaterialTable() {
  ConnLock lock(m_row->conn->mutex);
  if (m_materialTable == nullptr) {
    CNkTable* t = OpenTableOf(*m_row->conn, View(MaterialTableName()), TableKind::Material, this);
    if (t == nullptr) return nullptr;
    // This table gets no set id or back pointer, which is why the destructor just releases it.
    m_materialTable = static_cast<CNkMaterialTable*>(t);
  }
  m_materialTable->AddRef();
  return m_materialTable;
}

CNkCoordSys* CNkSetOfTileset::GetCoordSys() {
  ConnLock lock(m_row->conn->mutex);
  int64_t id = 0;
  // A set without a usable COORDSYS returns null and raises no error, unlike the failures below,
  // which copy theirs to the set.
  if (!IntField(*m_row, "COORDSYS", id)) return nullptr;
  CNkDataset* d = DatasetOf(*m_row->conn);
  CNkCoordSysTable* t = d->GetCoordSysTable();
  CNkCoordSys* cs = nullptr;
  if (t == nullptr) {
    CopyError(this, d);
  } else {
    cs = t->GetCoordSysById(static_cast<uint32_t>(id));
    // Copy the error before t is released, since the table may not outlive that call.
    if (cs == nullptr) CopyError(this, t);
    t->Release();
  }
  d->Release();
  return cs;
}

CNkDataset* CNkSetOfTileset::GetDataset() {
  return DatasetOf(*m_row->conn);
}
