// CNkDataClass and CNkGeoClass: a class row of NK_DATACLASS over the class's own table.
#include "common/access.h"
#include "common/errors.h"
#include "common/text.h"
#include "model/factories.h"
#include "nkcore/dataclass.h"
#include "nkcore/dataset.h"
#include "nkcore/tileset.h"

// Links a class row to its neighbours: the classes that refer to it, its dataset and its tileset
// table. The class fields are filled in after construction, when the dataset opens the class.
NK_IMPLEMENT_CLASS(CNkDataClass, CNkTable)
NK_IMPLEMENT_CLASS(CNkGeoClass, CNkDataClass)

using namespace nkcore;

CNkDataClass::CNkDataClass(TableState* state) : CNkTable(state) {}
CNkDataClass::~CNkDataClass() = default;

// Null means that the row stored no type name, which differs from an empty one.
const NkWChar* CNkDataClass::ClassTypeName() const {
  return m_typeName ? m_typeName->c_str() : nullptr;
}

std::vector<int32_t> CNkDataClass::GetClassIdsOfModelRefThis() const {
  std::vector<int32_t> ids;
  ConnState& c = *m_table->conn;
  ConnLock lock(c.mutex);
  Stmt st;
  // No error object is passed, so a failed prepare looks the same to the caller as having no
  // referring classes.
  if (!PrepareInternal(c, "SELECT OBJID FROM NK_DATACLASS WHERE MODELREF = ?1 ORDER BY OBJID", st,
                       nullptr))
    return ids;
  sqlite3_bind_int(st.get(), 1, m_classId);
  while (sqlite3_step(st.get()) == SQLITE_ROW) ids.push_back(sqlite3_column_int(st.get(), 0));
  return ids;
}

CNkDataset* CNkDataClass::GetDataset() {
  return DatasetOf(*m_table->conn);
}

CNkGeoClass::CNkGeoClass(TableState* state) : CNkDataClass(state) {}
CNkGeoClass::~CNkGeoClass() = default;

CNkTilesetTable* CNkGeoClass::TilesetTable() {
  // Null without an error: the class simply belongs to no set.
  if (!m_setId) return nullptr;
  CNkDataset* d = GetDataset();
  CNkSetOfTileset* set = d->OpenSetOfTilesetById(*m_setId);
  CNkTilesetTable* t = nullptr;
  if (set == nullptr) {
    // Errors are copied before the releases below, since this object is the one the caller will
    // ask.
    CopyError(this, d);
  } else {
    t = set->TilesetTable();
    if (t == nullptr) CopyError(this, set);
    set->Release();
  }
  d->Release();
  return t;
}

CNkGeoRow* CNkGeoClass::GetGeoRow(int32_t objId) {
  // Refused before the cast, which would turn -1 into row id 4294967295.
  if (objId < 0) {
    Raise(this, 2, err::kNoRecord, {Decimal(objId), m_table->name16});
    return nullptr;
  }
  return static_cast<CNkGeoRow*>(GetRow(static_cast<uint32_t>(objId)));
}
