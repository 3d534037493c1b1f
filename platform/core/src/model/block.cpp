// CNkGeoBlockRow: a block (an instanced model) of a set; its model never carries an ECI centre,
// so a block glb needs no RTC centre.
#include "common/access.h"
#include "model/model_read.h"
#include "model/row_fields.h"
#include "nkcore/gltf.h"
#include "nkcore/tileset.h"

NK_IMPLEMENT_CLASS(CNkGeoBlockRow, CNkRow)

using namespace nkcore;

CNkGeoBlockRow::CNkGeoBlockRow(RowState* state) : CNkRow(state) {}
CNkGeoBlockRow::~CNkGeoBlockRow() = default;

const NkWChar* CNkGeoBlockRow::GetName() const {
  ConnLock lock(m_row->conn->mutex);
  return OrEmpty(TextField(*m_row, "BLKNAME"));
}

CNkGeoModel* CNkGeoBlockRow::GetModel() {
  CNkGeoModel* m = ReadModel(this, "MODEL");
  if (m != nullptr) m->ClearECICenter();
  return m;
}
