// The per-vertex batch-id attribute: n unsigned 16-bit values, all the row's batch id.
#include <algorithm>
#include <memory>
#include <vector>

#include "body_kit/ModelViews.h"
#include "merge/ModelMerge.h"
#include "nkfcu/NkExports.h"
#include "variants/TileVariant.h"

namespace nktiles {

int BatchIdComponentType(const TileBuildContext& ctx) {
  return ctx.version == kGltf2VersionCode ? 5126 : 5123;
}

// Adds one accessor with the batch id repeated for each vertex, then hangs it on the primitive as
// a custom attribute. MergeMeshPrimitives calls this on the row model before it looks for a merge
// target, so the ids are compared and appended like other attributes. False means no position
// accessor was found, and the model is unchanged.
bool AddBatchIdAttribute(CNkGeoModel* model, CglTFPrimitive* primitive, uint16_t batchId,
                         bool underscore, int componentType) {
  CglTFPrimitiveAttributes* attrs = primitive->Attributes();
  CNkString posName, posKey;
  if (!attrs->GetPositionAccessor(0, posName, posKey)) return false;
  const CglTFAccessor* pos = model->Accessors()->GetAccessor(posName.c_str());
  if (pos == nullptr) return false;
  // The count comes from the positions, so the ids match the vertices one to one. Three vertices
  // take 12 bytes as floats or 6 as 16-bit values; with none, no view is made.
  const uint32_t n = pos->DataCount();
  CNkString view;
  if (n > 0 && componentType == 5126) {
    auto* ids = static_cast<float*>(NkAnswerAlloc(size_t{n} * 4));
    std::fill_n(ids, n, static_cast<float>(batchId));
    view = AddOwnedView(model, reinterpret_cast<uint8_t*>(ids), n * 4, 34962);
  } else if (n > 0) {
    componentType = 5123;
    auto* ids = static_cast<uint16_t*>(NkAnswerAlloc(size_t{n} * 2));
    std::fill_n(ids, n, batchId);
    view = AddOwnedView(model, reinterpret_cast<uint8_t*>(ids), n * 2, 34962);
  }
  auto acc = std::make_unique<CglTFAccessor>();
  acc->SetBufferView(view.c_str());
  // For zero vertices neither branch ran, so an unexpected type is still turned into 5123 here.
  acc->SetComponentType(componentType == 5126 ? 5126 : 5123);
  acc->SetDataCount(n);
  acc->SetDataType(CglTFAccessor::SCALAR);
  const CNkString accName = model->Accessors()->AddAccessor(std::move(acc));
  const NkWChar* key = underscore ? u"_BATCHID" : u"BATCHID";
  // A stored model that already carries the attribute gets it replaced, never a second one.
  for (int i = 0; i < attrs->CustomAttrAccessorCount(); ++i) {
    CNkString old, oldKey;
    attrs->GetCustomAttrAccessor(i, old, oldKey);
    if (oldKey.CompareNoCase(key) != 0) continue;
    if (CglTFAccessor* stale = model->Accessors()->GetAccessor(old.c_str())) {
      if (CglTFBufferView* v = model->BufferViews()->GetBufferView(stale->BufferView()))
        model->BufferViews()->RemoveBufferView(v);
      model->Accessors()->RemoveAccessor(stale);
    }
    // Reusing slot i keeps the attribute order, which the merge compares entry by entry.
    attrs->SetCustomAttrAccessor(i, accName.c_str(), key);
    return true;
  }
  attrs->AddCustomAttr(accName.c_str(), key);
  return true;
}

}  // namespace nktiles
