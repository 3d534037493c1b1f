// Textures: names, image name, sampler settings, the image and its KTX2 form.
#include "common/access.h"
#include "common/errors.h"
#include "common/text.h"
#include "model/row_fields.h"
#include "nkcore/material.h"

// Finds textures by name and reads their image name, sampler settings and image blobs. The
// settings getters replace an unusable column with a fixed default, so callers always get a number
// and no error. The two image getters share BlobField, which returns null without raising an error
// when there is no blob.
NK_IMPLEMENT_CLASS(CNkTextureTable, CNkTable)
NK_IMPLEMENT_CLASS(CNkTexture, CNkRow)

using namespace nkcore;

CNkTextureTable::CNkTextureTable(TableState* state) : CNkTable(state) {}
CNkTextureTable::~CNkTextureTable() = default;

CNkTexture* CNkTextureTable::GetTexture(const NkWChar* name, bool ignoreCase) {
  if (name == nullptr) {
    Raise(this, 6, err::kBadValue, {u"name"});
    return nullptr;
  }
  return static_cast<CNkTexture*>(FirstRowWhere(
      this, ignoreCase ? "NAME = ?1" : "NAME = ?1 COLLATE BINARY", U8(name), this, u"纹理"));
}

CNkTexture::CNkTexture(RowState* state) : CNkRow(state) {}
CNkTexture::~CNkTexture() = default;

const NkWChar* CNkTexture::GetName() const {
  ConnLock lock(m_row->conn->mutex);
  return OrEmpty(TextField(*m_row, "NAME"));
}

bool CNkTexture::GetImageName(NkWChar* buf, int capacity) const {
  ConnLock lock(m_row->conn->mutex);
  const NkWChar* name = TextField(*m_row, "IMAGENAME");
  // Without an image name the result is false and buf is left as it was. Otherwise CopyText's own
  // result is passed on.
  return name != nullptr && CopyText(name, buf, capacity);
}

int CNkTexture::GetFormat() const {
  ConnLock lock(m_row->conn->mutex);
  // The default stands in for a missing, NULL or unconvertible FORMAT. A stored number is returned
  // without a range check, as in the other settings below.
  return static_cast<int>(IntOr(*m_row, "FORMAT", 6408));
}
int CNkTexture::GetMagFilter() const {
  ConnLock lock(m_row->conn->mutex);
  return static_cast<int>(IntOr(*m_row, "MAGFILTER", 9729));
}
int CNkTexture::GetMinFilter() const {
  ConnLock lock(m_row->conn->mutex);
  return static_cast<int>(IntOr(*m_row, "MINFILTER", 9987));
}
int CNkTexture::GetWrapS() const {
  ConnLock lock(m_row->conn->mutex);
  return static_cast<int>(IntOr(*m_row, "WRAPS", 10497));
}
int CNkTexture::GetWrapT() const {
  ConnLock lock(m_row->conn->mutex);
  return static_cast<int>(IntOr(*m_row, "WRAPT", 10497));
}

CNkBlob* CNkTexture::GetImage() {
  ConnLock lock(m_row->conn->mutex);
  // A blob already loaded is wrapped in memory; one still in the database is opened through its
  // table and rowid, so a texture row without a table can give null here.
  return BlobField(*m_row, "IMAGE");
}

CNkBlob* CNkTexture::GetKtxImage() {
  ConnLock lock(m_row->conn->mutex);
  return BlobField(*m_row, "KTXIMAGE");
}

void CNkTexture::SetKtxImage(CNkBlob* blob) {
  // Uses the same column name as GetKtxImage; the two must change together.
  SetValue(u"KTXIMAGE", blob);
}
