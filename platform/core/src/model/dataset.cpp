// CNkDataset: one per connection while anybody holds it; its system tables are opened once and
// kept; data classes open by id or type as CNkGeoClass.
#include "nkcore/dataset.h"
#include "common/access.h"
#include "common/errors.h"
#include "common/text.h"
#include "db/bindings.h"
#include "model/factories.h"
#include "model/row_fields.h"
#include "nkcore/coordsys.h"
#include "nkcore/dataclass.h"
#include "nkcore/material.h"
#include "nkcore/oplog.h"
#include "nkcore/tileset.h"

// Gives access to the system tables, the tileset sets and the data classes of one connection. The
// connection keeps a bare pointer to its dataset, which DatasetOf shares out and the destructor
// clears. System fills a slot in DatasetState on first use and hands out counted references from
// it, and OpenClass turns one class row into a filled-in class object. Errors from tables are
// copied to the dataset, as that is the object callers hold.
NK_IMPLEMENT_CLASS(CNkDataset, CNkObject)

namespace nkcore {

// The tables go first and the data source last, so that it is still held while they are released.
DatasetState::~DatasetState() {
  for (CNkTable* t : {dataClass, registry, sets, textures, techniques, coordSys, opLog})
    if (t != nullptr) t->Release();
  ds->Release();
}

CNkDataset* DatasetOf(ConnState& c) {
  ConnLock lock(c.mutex);
  // The pointer in the connection is not counted, so each caller gets a reference of its own and
  // must release it. The lock keeps two threads from creating two datasets.
  if (c.dataset != nullptr) {
    c.dataset->AddRef();
    return c.dataset;
  }
  auto* s = new DatasetState;
  s->ds = c.self;
  s->ds->AddRef();
  s->conn = &c;
  c.dataset = Access::New<CNkDataset>(s);
  return c.dataset;
}

namespace {

CNkTable* System(CNkDataset* d, CNkTable*& slot, const char16_t* name, TableKind kind) {
  DatasetState& s = *Access::Dataset(d);
  ConnLock lock(s.conn->mutex);
  // The slot keeps one reference for the dataset's lifetime and the caller gets another. A failed
  // open leaves the slot null, so the next call tries again.
  if (slot == nullptr) slot = OpenTableOf(*s.conn, name, kind, d);
  if (slot != nullptr) slot->AddRef();
  return slot;
}

// The class of one NK_DATACLASS row as a CNkGeoClass over its table.
CNkGeoClass* OpenClass(CNkDataset* d, const char* where, const CNkSqlBindings& b,
                       std::u16string_view what, CNkSetOfTileset** outSet, bool withSet) {
  // Cleared first, so each early return leaves the caller a null set.
  if (outSet != nullptr) *outSet = nullptr;
  DatasetState& s = *Access::Dataset(d);
  ConnState& c = *s.conn;
  ConnLock lock(c.mutex);
  Stmt st;
  // The condition is joined in as text, while the value itself is bound as ?1; both callers pass
  // fixed conditions.
  const std::string sql =
      std::string(
          "SELECT OBJID, TYPE, TYPENAME, TABLENAME, SOTID, OWNER, OBJREF, MODELREF "
          "FROM NK_DATACLASS WHERE ") +
      where;
  if (!PrepareInternal(c, sql, st, d) || !BindAll(c, st.get(), b, 1, d)) return nullptr;
  const int rc = Step(c, st.get(), d);
  // A finished statement without a row means that no class matched, which gets its own error
  // naming what was asked for.
  if (rc == SQLITE_DONE) Raise(d, 2, err::kNoClass, {what});
  if (rc != SQLITE_ROW) return nullptr;
  sqlite3_stmt* q = st.get();
  // Copies the text, because SQLite's pointer is valid only until the statement moves on or is
  // reset.
  auto text = [q](int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(q, i));
    return std::string(p ? p : "");
  };
  // NULL becomes -1, so that it can't be confused with a stored 0.
  auto optInt = [q](int i) {
    return sqlite3_column_type(q, i) == SQLITE_NULL ? -1 : sqlite3_column_int(q, i);
  };
  const std::string tableName = text(3);
  CNkTable* table = OpenTableOf(c, U16(tableName), TableKind::GeoClass, d);
  if (table == nullptr) return nullptr;
  auto* cls = static_cast<CNkGeoClass*>(table);
  Access::ClassRow row;
  row.id = sqlite3_column_int(q, 0);
  row.type = CNkString(U16(text(1)));
  // Left unset for NULL, which ClassTypeName reports as a null pointer.
  if (sqlite3_column_type(q, 2) != SQLITE_NULL) row.typeName = CNkString(U16(text(2)));
  if (sqlite3_column_type(q, 4) != SQLITE_NULL)
    row.setId = static_cast<uint32_t>(sqlite3_column_int64(q, 4));
  row.owner = optInt(5);
  row.objRef = optInt(6);
  row.modelRef = optInt(7);
  Access::SetClass(cls, row);
  // All columns have been copied by now, so the statement can end its read before the set is
  // opened.
  st.Reset();
  // If the set can't be opened the class is still returned, with the set left null.
  if (withSet && outSet != nullptr && row.setId) *outSet = d->OpenSetOfTilesetById(*row.setId);
  return cls;
}

}  // namespace
}  // namespace nkcore

using namespace nkcore;

CNkDataset::CNkDataset(DatasetState* state) : m_state(state) {
  state->self = this;
}

// The connection's pointer has to be cleared before the state is deleted, as it is reached through
// that state.
CNkDataset::~CNkDataset() {
  if (m_state->conn->dataset == this) m_state->conn->dataset = nullptr;
  delete m_state;
}

// Under the connection's lock, so the connection never hands out a dataset that is going away.
int32_t CNkDataset::Release() {
  return ReleaseUnderConnLock(*this, *m_state->ds, *m_state->conn);
}

// Adds a reference that the caller must release.
CNkDBDataSource* CNkDataset::GetDataSource() {
  m_state->ds->AddRef();
  return m_state->ds;
}

CNkCursor* CNkDataset::GetAllSetOfTilesets() {
  CNkTable* t = System(this, m_state->sets, u"NK_SETOFTILESET", TableKind::Sets);
  if (t == nullptr) return nullptr;
  CNkCursor* c = t->QueryRows(nullptr, true);
  if (c == nullptr) CopyError(this, t);
  // Drops only the reference taken by System; the slot still keeps the table open.
  t->Release();
  return c;
}

CNkSetOfTileset* CNkDataset::OpenSetOfTilesetById(uint32_t setId) {
  CNkTable* t = System(this, m_state->sets, u"NK_SETOFTILESET", TableKind::Sets);
  if (t == nullptr) return nullptr;
  CNkRow* r = t->GetRow(setId);
  if (r == nullptr) CopyError(this, t);
  t->Release();
  // Tables of the Sets kind build their rows as CNkSetOfTileset, which makes this cast valid.
  return static_cast<CNkSetOfTileset*>(r);
}

CNkGeoClass* CNkDataset::OpenGeoClassById(int32_t id, CNkSetOfTileset** outSet, bool withSet) {
  CNkSqlBindings b;
  b.Int(id);
  return OpenClass(this, "OBJID = ?1", b, Decimal(id), outSet, withSet);
}

CNkGeoClass* CNkDataset::OpenGeoClassById(int32_t id, bool withSet) {
  return OpenGeoClassById(id, nullptr, withSet);
}

CNkGeoClass* CNkDataset::OpenGeoClassByType(const NkWChar* type, CNkSetOfTileset** outSet,
                                            bool withSet) {
  // Needed here as well, because a null type returns before OpenClass could clear it.
  if (outSet != nullptr) *outSet = nullptr;
  if (type == nullptr) {
    Raise(this, 6, err::kBadValue, {u"type"});
    return nullptr;
  }
  CNkSqlBindings b;
  b.Text(type);
  return OpenClass(this, "TYPE = ?1", b, View(type), outSet, withSet);
}

CNkGeoClass* CNkDataset::OpenGeoClassByType(const NkWChar* type, bool withSet) {
  return OpenGeoClassByType(type, nullptr, withSet);
}

CNkTable* CNkDataset::GetDataClassTable() {
  return System(this, m_state->dataClass, u"NK_DATACLASS", TableKind::Plain);
}

CNkTable* CNkDataset::GetGeoColumRegistryTable() {
  return System(this, m_state->registry, u"GeoColumRegistry", TableKind::Plain);
}

// The cast relies on MakeTable answering the Texture kind with a CNkTextureTable; the three
// getters below rest on the same pairing.
CNkTextureTable* CNkDataset::GetTextureTable() {
  return static_cast<CNkTextureTable*>(
      System(this, m_state->textures, u"NK_TEXTURE", TableKind::Texture));
}

CNkTechniqueTable* CNkDataset::GetTechniqueTable() {
  return static_cast<CNkTechniqueTable*>(
      System(this, m_state->techniques, u"NK_TECHNIQUE", TableKind::Technique));
}

CNkCoordSysTable* CNkDataset::GetCoordSysTable() {
  return static_cast<CNkCoordSysTable*>(
      System(this, m_state->coordSys, u"NK_COORDSYS", TableKind::CoordSys));
}

CNkDataOPLogTable* CNkDataset::GetDataOPLogTable() {
  return static_cast<CNkDataOPLogTable*>(
      System(this, m_state->opLog, u"NK_DATAOPLOG", TableKind::OpLog));
}
