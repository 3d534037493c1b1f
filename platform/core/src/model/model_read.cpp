// Model blobs are read by rowid with sqlite3_blob_read into one buffer that the decoded model
// then shares (no second copy).
#include "model/model_read.h"

#include <memory>
#include <vector>

#include "common/access.h"
#include "common/errors.h"
#include "model/row_fields.h"
#include "nkcore/gltf.h"

namespace nkcore {

// Turns a model column into a decoded model under the connection's lock. A blob already in the
// row's value is copied from there; any other non-NULL value makes it read the column from the
// database by rowid, which needs the row's table. The buffer is then moved into FromBlob, and an
// empty one counts as no model.
CNkGeoModel* ReadModel(CNkRow* row, const char* column) {
  RowState& r = *Access::Row(row);
  ConnLock lock(r.conn->mutex);
  const Value* v = FieldValue(r, column);
  if (v == nullptr || v->type == Value::Null) {
    Raise(row, 16, err::kNoModel);
    return nullptr;
  }
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  if (v->type == Value::Blob) {
    bytes->assign(v->s.begin(), v->s.end());
  } else {
    if (r.table == nullptr || !r.hasRowid) {
      Raise(row, 16, err::kNoModel);
      return nullptr;
    }
    bool isNull = false;
    TableState& t = *Access::Table(r.table);
    const Schema* s = CurrentSchema(t, row);
    if (s == nullptr) return nullptr;
    const int col = s->Find(column);
    if (col < 0) {
      Raise(row, 16, err::kNoModel);
      return nullptr;
    }
    if (!ReadBlobBytes(*r.conn, t.name, s->cols[static_cast<size_t>(col)].name, r.rowid, *bytes,
                       isNull, row)) {
      // The column can prove NULL only at this read, and then gets the same error 16 as a NULL
      // seen earlier. For other failures nothing is raised here, as row was passed to
      // ReadBlobBytes as the error target.
      if (isNull) Raise(row, 16, err::kNoModel);
      return nullptr;
    }
  }
  if (bytes->empty()) {
    Raise(row, 16, err::kNoModel);
    return nullptr;
  }
  return CNkGeoModel::FromBlob(std::move(bytes), row);
}

}  // namespace nkcore
