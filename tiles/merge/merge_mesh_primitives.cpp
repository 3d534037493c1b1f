// One mesh of a later row merged into the tile model: each primitive is appended to an alike
// primitive of the same material while the vertex budget allows, or moved over with its
// accessors and views under fresh names.
#include <memory>

#include "body_kit/BuildErrors.h"
#include "materials/TileMaterials.h"
#include "merge/ModelMerge.h"
#include "nkcore/process.h"

namespace nktiles {
namespace {

constexpr uint32_t kMaxMergedVertices = 65535;  // every merged vertex addressable by 16 bits

const CglTFAccessor* FirstPosition(CNkGeoModel* model, const CglTFPrimitive* prim) {
  const auto& positions = prim->Attributes()->List(CglTFPrimitiveAttributes::Position);
  if (positions.empty()) return nullptr;
  return model->Accessors()->GetAccessor(positions[0].accessor.c_str());
}

// Same mode, 16-bit indices on both, the same attribute lists (keys ignoring case, component
// and element types).
bool Alike(CNkGeoModel* tileModel, const CglTFPrimitive* t, CNkGeoModel* rowModel,
           const CglTFPrimitive* s) {
  if (t->Mode() != s->Mode()) return false;
  const CglTFAccessor* ti = tileModel->Accessors()->GetAccessor(t->Indices());
  const CglTFAccessor* si = rowModel->Accessors()->GetAccessor(s->Indices());
  if (ti == nullptr || si == nullptr || ti->ComponentType() != 5123 || si->ComponentType() != 5123)
    return false;
  for (int g = 0; g < 4; ++g) {
    const auto group = static_cast<CglTFPrimitiveAttributes::EGroup>(g);
    const auto& a = t->Attributes()->List(group);
    const auto& b = s->Attributes()->List(group);
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i].key.CompareNoCase(b[i].key.c_str()) != 0) return false;
      const CglTFAccessor* x = tileModel->Accessors()->GetAccessor(a[i].accessor.c_str());
      const CglTFAccessor* y = rowModel->Accessors()->GetAccessor(b[i].accessor.c_str());
      if (x == nullptr || y == nullptr || x->ComponentType() != y->ComponentType() ||
          x->DataType() != y->DataType() || x->Normalized() != y->Normalized() ||
          (a[i].accessor.IsEmpty() != b[i].accessor.IsEmpty()))
        return false;
    }
  }
  return true;
}

CglTFPrimitive* FindMergeTarget(CNkGeoModel* tileModel, CNkGeoModel* rowModel,
                                const CglTFPrimitive* prim) {
  if (prim->Material() == nullptr) return nullptr;
  const CglTFAccessor* pos = FirstPosition(rowModel, prim);
  if (pos == nullptr) return nullptr;
  const CNkString material(prim->Material());
  const uint32_t n = pos->DataCount();
  CglTFMeshes* meshes = tileModel->Meshes();
  for (int m = 0; m < meshes->Count(); ++m) {
    CglTFMesh* mesh = meshes->Item(m);
    for (int p = 0; p < mesh->Count(); ++p) {
      CglTFPrimitive* t = mesh->Item(p);
      if (t->Material() == nullptr || material.CompareNoCase(t->Material()) != 0) continue;
      const CglTFAccessor* tpos = FirstPosition(tileModel, t);
      if (tpos == nullptr || uint64_t{tpos->DataCount()} + n > kMaxMergedVertices) continue;
      if (Alike(tileModel, t, rowModel, prim)) return t;
    }
  }
  return nullptr;
}

void MoveAccessors(CNkGeoModel* rowModel, CNkGeoModel* tileModel, CglTFPrimitive* prim,
                   RowMerge& state) {
  if (prim->Indices() != nullptr)
    prim->SetIndices(
        RenameAccessor(rowModel, tileModel, CNkString(prim->Indices()), state).c_str());
  CglTFPrimitiveAttributes* attrs = prim->Attributes();
  for (int g = 0; g < 4; ++g) {
    const auto group = static_cast<CglTFPrimitiveAttributes::EGroup>(g);
    for (int i = 0; i < attrs->Count(group); ++i) {
      CNkString name, key;
      attrs->Get(group, i, name, key);
      attrs->Set(group, i, RenameAccessor(rowModel, tileModel, name, state).c_str(), nullptr);
    }
  }
}

}  // namespace

CNkString RenameBufferView(CNkGeoModel* rowModel, CNkGeoModel* tileModel, CglTFBufferView* view) {
  std::unique_ptr<CglTFBufferView> moved = rowModel->BufferViews()->RemoveBufferView(view);
  if (!moved) return {};
  moved->SetName(u"");
  return tileModel->BufferViews()->AddBufferView(std::move(moved));
}

CNkString RenameAccessor(CNkGeoModel* rowModel, CNkGeoModel* tileModel, const CNkString& name,
                         RowMerge& state) {
  // An accessor shared by two primitives moves once; the second use takes its new name.
  auto seen = state.movedAccessors.find(name.str());
  if (seen != state.movedAccessors.end()) return seen->second;
  CglTFAccessor* acc = rowModel->Accessors()->GetAccessor(name.c_str());
  if (acc == nullptr) return {};
  if (CglTFBufferView* view = rowModel->BufferViews()->GetBufferView(acc->BufferView()))
    acc->SetBufferView(RenameBufferView(rowModel, tileModel, view).c_str());
  std::unique_ptr<CglTFAccessor> moved = rowModel->Accessors()->RemoveAccessor(acc);
  moved->SetName(u"");
  CNkString fresh = tileModel->Accessors()->AddAccessor(std::move(moved));
  state.movedAccessors.emplace(name.str(), fresh);
  return fresh;
}

CNkString MergeMeshPrimitives(TileBuildContext& ctx, CNkGeoModel* tileModel, CNkGeoModel* rowModel,
                              CglTFMesh* mesh, uint16_t batchId, InstanceRecord* record,
                              InstanceRecordArray& records, MaterialDocument& doc,
                              RowMerge& state) {
  for (int i = 0; i < mesh->Count();) {
    CglTFPrimitive* prim = mesh->Item(i);
    bool usesBatchId = false, underscore = false;
    // A later row's material failure is not fatal: the row still shows, without the material.
    // The build answers success, so its handle is logged and closed here rather than left for a
    // host that will not look; and the primitive stops naming a material the body lacks.
    NkErrorHandle failure = 0;
    ErrorRedirect redirect(ctx.errorOut, &failure);
    if (prim->Material() != nullptr &&
        !AddMaterials(ctx, tileModel, rowModel, prim->Material(), &usesBatchId, &underscore, doc)) {
      if (CNkObject* e = NkFromHandle(failure)) nkDebugLog(e->GetErrorMsg());
      prim->SetMaterial(nullptr);
    }
    DropError(&failure);
    if (usesBatchId) {
      AddBatchIdAttribute(rowModel, prim, batchId, underscore, BatchIdComponentType(ctx));
      if (record != nullptr &&
          (records.GetCount() == 0 || records[records.GetCount() - 1] != record))
        records.Add(record);
    }
    if (CglTFPrimitive* target = FindMergeTarget(tileModel, rowModel, prim)) {
      AppendPrimitiveData(tileModel, target, rowModel, prim, state.buffers);
      mesh->RemovePrimitive(prim);  // destroyed; its data stays with the row model
      continue;
    }
    MoveAccessors(rowModel, tileModel, prim, state);
    ++i;
  }
  if (mesh->Count() == 0) return {};
  std::unique_ptr<CglTFMesh> moved = rowModel->Meshes()->RemoveMesh(mesh);
  moved->SetName(u"");
  return tileModel->Meshes()->AddMesh(std::move(moved));
}

}  // namespace nktiles
