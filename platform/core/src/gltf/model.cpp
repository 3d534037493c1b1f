// CNkGeoModel: the five collections, the centres and the matrix-mode flag, blob entry points.
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "gltf_internal.h"

NK_IMPLEMENT_CLASS(CNkGeoModel, CNkObject)

CNkGeoModel::~CNkGeoModel() = default;

CNkGeoModel* CNkGeoModel::Create() {
  return new CNkGeoModel();
}

// The bytes are copied, so the caller may release its buffer after the call. Null with size 0
// passes this check and is refused by the other overload as too short for a magic.
CNkGeoModel* CNkGeoModel::FromBlob(const uint8_t* data, size_t size, CNkObject* error) {
  if (!data && size) {
    nkgltf::SetInvalid(error, "no bytes");
    return nullptr;
  }
  auto blob = std::make_shared<std::vector<uint8_t>>(data, data + size);
  return FromBlob(std::move(blob), error);
}

// The first four bytes choose the decoder, which takes over the shared blob. Every failure ends in
// one place with a null result and the reason set on error.
CNkGeoModel* CNkGeoModel::FromBlob(std::shared_ptr<std::vector<uint8_t>> blob, CNkObject* error) {
  std::string err;
  CNkGeoModel* model = nullptr;
  if (!blob || blob->size() < 4) {
    err = "blob of " + std::to_string(blob ? blob->size() : 0) + " bytes has no magic";
  } else if (std::memcmp(blob->data(), "glTF", 4) == 0) {
    model = nkgltf::DecodeGlb(std::move(blob), err);
  } else if (std::memcmp(blob->data(), "NKGM", 4) == 0) {
    model = nkgltf::DecodePacked(std::move(blob), err);
  } else {
    err = "unknown magic";
  }
  if (!model) nkgltf::SetInvalid(error, err);
  return model;
}

// Encoding goes into a local buffer that is swapped in only on success, so a failed call leaves
// out as it was.
bool CNkGeoModel::ToBlob(std::vector<uint8_t>& out, int form) const {
  std::vector<uint8_t> bytes;
  std::string err;
  bool ok = false;
  if (form == GlbForm) {
    ok = nkgltf::EncodeGlb(*this, bytes, err);
  } else if (form == PackedForm) {
    ok = nkgltf::EncodePacked(*this, bytes, err);
  } else {
    err = "unknown blob form " + std::to_string(form);
  }
  if (!ok) {
    // The status is the model's even on a const call: the caller reads it from the model.
    nkgltf::SetInvalid(const_cast<CNkGeoModel*>(this), err);
    return false;
  }
  out.swap(bytes);
  return true;
}

// Null c only asks whether a centre is set.
bool CNkGeoModel::ECICenter(double c[3]) const {
  if (!m_eci) return false;
  if (c) std::memcpy(c, m_eci->data(), sizeof(double) * 3);
  return true;
}

// Null is ignored here and does not clear the centre, unlike the transform setters of CglTFNode.
void CNkGeoModel::SetECICenter(const double c[3]) {
  if (c) m_eci = std::array<double, 3>{c[0], c[1], c[2]};
}

bool CNkGeoModel::LBHCenter(double c[3]) const {
  if (!m_lbh) return false;
  if (c) std::memcpy(c, m_lbh->data(), sizeof(double) * 3);
  return true;
}

void CNkGeoModel::SetLBHCenter(const double c[3]) {
  if (c) m_lbh = std::array<double, 3>{c[0], c[1], c[2]};
}

// Each block name appears once, in the order of the first mesh that uses it; meshes without one
// are skipped.
std::vector<CNkString> CNkGeoModel::UsedBlocks() const {
  std::vector<CNkString> out;
  std::unordered_set<std::u16string> seen;
  for (int i = 0; i < m_meshes.Count(); ++i) {
    const NkWChar* b = m_meshes.Item(i)->BlockName();
    if (b && seen.insert(b).second) out.emplace_back(b);
  }
  return out;
}

// Gives one entry per primitive that names a material, in mesh and then primitive order.
std::vector<CNkString> CNkGeoModel::UsedMaterials() const {
  std::vector<CNkString> out;
  for (int i = 0; i < m_meshes.Count(); ++i) {
    const CglTFMesh* mesh = m_meshes.Item(i);
    for (int p = 0; p < mesh->Count(); ++p)
      if (const NkWChar* m = mesh->Item(p)->Material()) out.emplace_back(m);
  }
  return out;
}

namespace nkgltf {

// c must not be null, because the length is computed from it. It is filled even when the centre is
// too short and the result is false: (0.0006, 0.0006, 0) has length of about 0.00085.
bool RtcCenter(const CNkGeoModel& model, double c[3]) {
  if (!model.ECICenter(c)) return false;
  return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) > 0.001;
}

}  // namespace nkgltf
