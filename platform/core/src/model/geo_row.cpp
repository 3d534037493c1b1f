// CNkGeoRow: an object of a geo class: name, tile, owner ("Type.Name"), extent, model blobs and
// the model it refers to.
#include "common/access.h"
#include "common/errors.h"
#include "common/text.h"
#include "model/model_read.h"
#include "model/row_fields.h"
#include "nkcore/dataclass.h"
#include "nkcore/gltf.h"
#include "nkcore/tileset.h"

// Gives typed access to one stored object by reading named columns of the row state in m_row. The
// text, number and extent getters hold the connection's lock while they read. The model getters
// only choose a column and leave the locking, loading and error reporting to ReadModel. SplitOwner
// is a free function, so an owner text can be split without a row object.
NK_IMPLEMENT_CLASS(CNkGeoRow, CNkRow)

using namespace nkcore;

CNkGeoRow::CNkGeoRow(RowState* state) : CNkRow(state) {}
CNkGeoRow::~CNkGeoRow() = default;

// The id is the rowid cut to 32 bits, so ids are only distinct while rowids fit in an int32_t:
// rowid 4294967297 would read as 1.
int32_t CNkGeoRow::GetObjId() const {
  return static_cast<int32_t>(m_row->rowid);
}

const NkWChar* CNkGeoRow::GetName() const {
  ConnLock lock(m_row->conn->mutex);
  return TextField(*m_row, "NAME");
}

int32_t CNkGeoRow::GetTileId() const {
  ConnLock lock(m_row->conn->mutex);
  return static_cast<int32_t>(IntOr(*m_row, "TILE", -1));
}

namespace nkcore {

// Either buffer may be null, and a given one is emptied first so that no early return leaves old
// text in it. "Wall.A.1" gives "Wall" and "A.1", since only the first usable dot splits. "Wall."
// fills type but returns false because the name is empty.
bool SplitOwner(const NkWChar* owner, NkWChar type[64], NkWChar name[64]) {
  if (type) type[0] = 0;
  if (name) name[0] = 0;
  if (owner == nullptr) return false;
  std::u16string_view o(owner);
  // The first '.' that has something before it: a type may not be empty.
  size_t dot = o.size() > 1 ? o.find(u'.', 1) : std::u16string_view::npos;
  if (dot == std::u16string_view::npos) return false;
  std::u16string_view t = o.substr(0, dot), n = o.substr(dot + 1);
  if (type) CopyText(t, type, 64);
  if (name) CopyText(n, name, 64);
  return !t.empty() && !n.empty();
}

}  // namespace nkcore

bool CNkGeoRow::GetOwner(NkWChar type[64], NkWChar name[64]) const {
  ConnLock lock(m_row->conn->mutex);
  return SplitOwner(TextField(*m_row, "OWNER"), type, name);
}

// All six columns must have a value. One NULL or missing column returns false before region is
// touched, so the caller never gets a partly filled extent. A null region turns the call into a
// plain test for an extent.
bool CNkGeoRow::GetExtent(CNkBVRegion* region) const {
  ConnLock lock(m_row->conn->mutex);
  static constexpr const char* kColumns[6] = {"EXTENTW", "EXTENTS",    "EXTENTE",
                                              "EXTENTN", "EXTENTMINH", "EXTENTMAXH"};
  double v[6];
  for (int i = 0; i < 6; ++i) {
    if (IsNullField(*m_row, kColumns[i])) return false;
    v[i] = RealOr(*m_row, kColumns[i], 0);
  }
  if (region != nullptr) region->Set(v, true);
  return true;
}

CNkGeoModel* CNkGeoRow::GetModel(bool simplified) {
  return ReadModel(this, simplified ? "SIMPMODEL" : "MODEL");
}

CNkGeoModel* CNkGeoRow::GetCompiledModel() {
  return ReadModel(this, "COMPMODEL");
}

// Both buffers are written before the result is known, and the name alone decides it: a row with a
// name but no class still returns true.
bool CNkGeoRow::GetRefModel(NkWChar refClass[256], NkWChar refName[256]) const {
  ConnLock lock(m_row->conn->mutex);
  const NkWChar* cls = TextField(*m_row, "REFMODELCLASS");
  const NkWChar* name = TextField(*m_row, "REFMODELNAME");
  if (refClass) CopyText(View(cls), refClass, 256);
  if (refName) CopyText(View(name), refName, 256);
  return name != nullptr && *name != 0;
}
