// The position data of a mesh, read in place from the model's buffer views.
#include "walk/ModelWalk.h"

namespace nkquery {
namespace {
constexpr int kTriangles = 4;
constexpr int kFloat = 5126;
constexpr uint64_t kVertexBytes = 12;

bool IsPositionKey(const CNkString& key) {
  return key.str().rfind(u"POSITION", 0) == 0;
}
}  // namespace

void ReadPositionAccessors(const CNkGeoModel* model, const CglTFMesh* mesh,
                           std::vector<PositionSpan>& out) {
  for (int p = mesh->Count() - 1; p >= 0; --p) {
    const CglTFPrimitive* primitive = mesh->Item(p);
    if (primitive == nullptr || primitive->Mode() != kTriangles) continue;
    const CglTFPrimitiveAttributes* attrs = primitive->Attributes();
    CNkString accessorName, key;
    bool found = false;
    for (int i = 0; i < attrs->PositionAccessorCount() && !found; ++i) {
      found = attrs->GetPositionAccessor(i, accessorName, key) && IsPositionKey(key);
    }
    if (!found) continue;
    const CglTFAccessor* accessor = model->constAccessors()->GetAccessor(accessorName.c_str());
    if (accessor == nullptr) return;
    if (accessor->ComponentType() != kFloat || accessor->DataType() != CglTFAccessor::VEC3) return;
    const CglTFBufferView* view = model->constBufferViews()->GetBufferView(accessor->BufferView());
    if (view == nullptr) return;
    if (view->Data() == nullptr) continue;
    // A primitive that claims more vertices than its view holds is left out, never read past.
    const uint64_t end = uint64_t{accessor->ByteOffset()} + accessor->DataCount() * kVertexBytes;
    if (end > view->ByteLength()) continue;
    out.push_back({view->Data() + accessor->ByteOffset(), accessor->DataCount()});
  }
}
}  // namespace nkquery
