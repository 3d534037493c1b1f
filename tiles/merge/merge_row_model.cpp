// Folding one row model into the tile model: the first row becomes the tile model; later rows
// give their primitives, then their nodes under fresh names, then their scene entries.
#include <memory>
#include <vector>

#include "materials/TileMaterials.h"
#include "merge/ModelMerge.h"

namespace nktiles {
namespace {

// Merges one row's model into the model of the whole tile, consuming the row's reference whether
// it succeeds or fails. A first row is adopted as it stands; a later one passes its meshes, then
// its nodes, then its scene entries, in that order because each step reads names the step before
// has rewritten. References go by name, so RowMerge::rewritten records each holder, kind and
// position already changed. Without it, a reference "a" renamed to "b" would be renamed again when
// the row's own old "b" came up.
enum SlotKind { kMeshRef = 0, kChildRef = 1, kSceneEntry = 2 };

bool MergeFirstRow(TileBuildContext& ctx, CNkGeoModel*& tileModel, CNkGeoModel* rowModel,
                   InstanceRecord* record, InstanceRecordArray& records, MaterialDocument& doc) {
  tileModel = rowModel;
  // The batch id is the index the record will get in records, so it is read before anything is
  // added.
  const int batchId = records.GetCount();
  CglTFMeshes* meshes = tileModel->Meshes();
  for (int m = 0; m < meshes->Count(); ++m) {
    CglTFMesh* mesh = meshes->Item(m);
    for (int p = 0; p < mesh->Count(); ++p) {
      CglTFPrimitive* prim = mesh->Item(p);
      // A primitive without a material shows as glTF's default; it never fails the tile.
      if (prim->Material() == nullptr) continue;
      bool usesBatchId = false, underscore = false;
      if (!AddMaterials(ctx, tileModel, nullptr, prim->Material(), &usesBatchId, &underscore,
                        doc)) {
        // The caller's pointer is cleared before the release, so it never keeps the dead model.
        tileModel = nullptr;
        rowModel->Release();
        return false;
      }
      if (!usesBatchId) continue;
      AddBatchIdAttribute(tileModel, prim, static_cast<uint16_t>(batchId), underscore,
                          BatchIdComponentType(ctx));
      // Adds the record once per row: with batchId 0 the first primitive using batch ids raises
      // the count to 1, and later primitives no longer match.
      if (record != nullptr && records.GetCount() == batchId) records.Add(record);
    }
  }
  return true;
}

// Moves every node of the row model to the tile model under a fresh name, rewriting the child
// references and scene entries that named it.
void MoveNodes(CNkGeoModel* tileModel, CNkGeoModel* rowModel, RowMerge& state) {
  // The marks of the mesh pass are stale by now: RemoveEmptyNodes may have shifted mesh positions
  // and destroyed nodes.
  state.rewritten.clear();
  // A snapshot, because RemoveNode shrinks the collection. It also keeps nodes already moved
  // within reach, so a parent moved earlier still gets its child's new name.
  std::vector<CglTFNode*> nodes;
  for (int i = 0; i < rowModel->Nodes()->Count(); ++i) nodes.push_back(rowModel->Nodes()->Item(i));
  CglScene* scene = rowModel->Scene();
  for (CglTFNode* node : nodes) {
    const CNkString old = node->Name();
    std::unique_ptr<CglTFNode> moved = rowModel->Nodes()->RemoveNode(node);
    // The old name is kept in a local for the comparisons below; the references take whatever name
    // AddNode returns.
    moved->SetName(u"");
    const CNkString fresh = tileModel->Nodes()->AddNode(std::move(moved));
    for (CglTFNode* other : nodes) {
      if (other == node) continue;
      for (int c = 0; c < other->ChildrenCount(); ++c) {
        if (state.rewritten.count({other, kChildRef, c}) || !(other->GetChildren(c) == old))
          continue;
        other->SetChildren(c, fresh.c_str());
        state.rewritten.insert({other, kChildRef, c});
        break;
      }
    }
    for (int s = 0; s < scene->Count(); ++s) {
      if (state.rewritten.count({scene, kSceneEntry, s}) || !(scene->Item(s) == old)) continue;
      scene->SetItem(s, fresh.c_str());
      state.rewritten.insert({scene, kSceneEntry, s});
    }
  }
}

}  // namespace

bool MergeRowModel(TileBuildContext& ctx, CNkGeoModel*& tileModel, CNkGeoModel* rowModel,
                   InstanceRecord* record, InstanceRecordArray& records, MaterialDocument& doc,
                   MergeBuffers* buffers) {
  if (tileModel == nullptr) return MergeFirstRow(ctx, tileModel, rowModel, record, records, doc);

  RowMerge state;
  state.buffers = buffers;
  const auto batchId = static_cast<uint16_t>(records.GetCount());
  CglTFMeshes* meshes = rowModel->Meshes();
  // Counting down keeps the remaining indexes valid should a merged mesh leave the list.
  for (int m = meshes->Count() - 1; m >= 0; --m) {
    CglTFMesh* mesh = meshes->Item(m);
    const CNkString name = mesh->Name();
    const CNkString fresh =
        MergeMeshPrimitives(ctx, tileModel, rowModel, mesh, batchId, record, records, doc, state);
    CglTFNodes* nodes = rowModel->Nodes();
    for (int n = 0; n < nodes->Count(); ++n) {
      CglTFNode* node = nodes->Item(n);
      for (int r = 0; r < node->MeshCount(); ++r) {
        if (state.rewritten.count({node, kMeshRef, r}) || !(node->GetMesh(r) == name)) continue;
        node->SetMesh(r, fresh.c_str());
        state.rewritten.insert({node, kMeshRef, r});
        break;
      }
    }
  }
  // Runs after the mesh references are rewritten, since it drops those that are now empty, and
  // before the move, so that hollow nodes never reach the tile model.
  RemoveEmptyNodes(rowModel);
  MoveNodes(tileModel, rowModel, state);
  CglScene* scene = rowModel->Scene();
  // Only after MoveNodes do these entries hold names that exist in the tile model;
  // FlattenSceneNodes then looks them up there.
  for (int s = 0; s < scene->Count(); ++s) tileModel->Scene()->AddItem(scene->Item(s).c_str());
  FlattenSceneNodes(tileModel);
  rowModel->Release();
  return true;
}

}  // namespace nktiles
