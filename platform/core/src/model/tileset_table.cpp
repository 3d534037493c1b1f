// CNkTilesetTable and CNkGeoBlockTable: tables of one set of tilesets.
#include "common/access.h"
#include "common/errors.h"
#include "common/text.h"
#include "model/factories.h"
#include "model/row_fields.h"
#include "nkcore/dataclass.h"
#include "nkcore/dataset.h"
#include "nkcore/tileset.h"

NK_IMPLEMENT_CLASS(CNkTilesetTable, CNkTable)
NK_IMPLEMENT_CLASS(CNkGeoBlockTable, CNkTable)

using namespace nkcore;

namespace nkcore {

// The set a table of it belongs to (+1): the living one, else opened again by id. A set opened
// again keeps the table, so the table's pointer stays paired with one set.
template <class TableT>
CNkSetOfTileset* SetOfTable(TableT* table, CNkSetOfTileset*& set, uint32_t setId) {
  CNkTable* self = table;
  TableState& t = *Access::Table(self);
  ConnLock lock(t.conn->mutex);
  if (set != nullptr) {
    set->AddRef();
    return set;
  }
  CNkDataset* d = DatasetOf(*t.conn);
  CNkSetOfTileset* s = setId ? d->OpenSetOfTilesetById(setId) : nullptr;
  if (s == nullptr) {
    if (setId)
      CopyError(self, d);
    else
      Raise(self, 2, err::kNoRecord, {u"0", u"NK_SETOFTILESET"});
  } else {
    Access::AdoptSetTable(s, table);
  }
  d->Release();
  return s;
}

}  // namespace nkcore

CNkTilesetTable::CNkTilesetTable(TableState* state) : CNkTable(state) {}
CNkTilesetTable::~CNkTilesetTable() = default;

CNkSetOfTileset* CNkTilesetTable::GetSetOfTileset() {
  return SetOfTable(this, m_set, m_setId);
}

namespace {

// The data version of the connection's snapshot: only inside a read transaction that has taken
// its snapshot (outside one, or in a write transaction, the version may lag what a read sees).
bool SnapshotDataVersion(ConnState& c, uint32_t& version) {
  if (c.db == nullptr || sqlite3_txn_state(c.db, "main") != SQLITE_TXN_READ) return false;
  unsigned int v = 0;
  if (sqlite3_file_control(c.db, "main", SQLITE_FCNTL_DATA_VERSION, &v) != SQLITE_OK) return false;
  version = v;
  return true;
}

// Enough for the tiles of a large city; past it the stamps start again.
constexpr size_t kMaxTileStamps = 65536;

}  // namespace

CNkTile* CNkTilesetTable::GetRow(uint32_t tileId) {
  TableState& t = *m_table;
  ConnLock lock(t.conn->mutex);
  CNkTile* tile = static_cast<CNkTile*>(CNkTable::GetRow(tileId));
  uint32_t version = 0;
  if (tile == nullptr || !SnapshotDataVersion(*t.conn, version)) return tile;
  if (!t.tileStampsSet || t.tileStampVersion != version || t.tileStamps.size() >= kMaxTileStamps) {
    t.tileStamps.clear();
    t.tileStampVersion = version;
    t.tileStampsSet = true;
  }
  t.tileStamps[tileId] = {tile->GetGeoClassId(), tile->GetLastUpdateTime(), tile->GetIsSimply(),
                          tile->GetIsInstancedTile()};
  return tile;
}

bool CNkTilesetTable::FindTileStamp(uint32_t tileId, CNkTileStamp* out) {
  TableState& t = *m_table;
  ConnLock lock(t.conn->mutex);
  uint32_t version = 0;
  if (out == nullptr || !t.tileStampsSet || !SnapshotDataVersion(*t.conn, version) ||
      version != t.tileStampVersion)
    return false;
  const auto it = t.tileStamps.find(tileId);
  if (it == t.tileStamps.end()) return false;
  *out = it->second;
  return true;
}

CNkGeoClass* CNkTilesetTable::OpenGeoClassById(int32_t id, bool withSet) {
  CNkDataset* d = DatasetOf(*m_table->conn);
  CNkGeoClass* c = d->OpenGeoClassById(id, withSet);
  if (c == nullptr) {
    CopyError(this, d);
  } else if (Access::ClassSet(c) != std::optional<uint32_t>(m_setId)) {
    c->Release();
    c = nullptr;
    Raise(this, 2, err::kNoClass, {Decimal(id)});
  }
  d->Release();
  return c;
}

CNkGeoBlockTable::CNkGeoBlockTable(TableState* state) : CNkTable(state) {}
CNkGeoBlockTable::~CNkGeoBlockTable() = default;

CNkSetOfTileset* CNkGeoBlockTable::GetSetOfTileset() {
  return SetOfTable(this, m_set, m_setId);
}

CNkGeoBlockRow* CNkGeoBlockTable::GetGeoRowByName(const NkWChar* name) {
  if (name == nullptr) {
    Raise(this, 6, err::kBadValue, {u"name"});
    return nullptr;
  }
  return static_cast<CNkGeoBlockRow*>(FirstRowWhere(this, "BLKNAME = ?1", U8(name), this, u"块"));
}
