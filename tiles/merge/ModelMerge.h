// The merge of a tile's row models into one glTF model. Primitives of one material (case
// ignored) are concatenated while the vertex count stays at most 65535, so 16-bit indices
// address them all; everything else moves over under fresh names; equal root transforms fold
// into one root; empty nodes are dropped. Primitives whose technique reads a batch id get a
// per-vertex 16-bit batch-id attribute naming their row's InstanceRecord.
//
// Two primitives are concatenated only when they are alike: same mode, 16-bit indices on both,
// and the same attribute lists (keys, component types, element types). Anything else would give
// attributes of unequal counts or garbled indices, so such a primitive moves over whole.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>

#include "body_context/InstanceRecord.h"
#include "body_context/MaterialDocument.h"
#include "body_context/TileBuildContext.h"
#include "nkcore/gltf.h"

namespace nktiles {

// Folds rowModel (one reference, released) into *tileModel, which becomes rowModel itself for
// the first row. record may be NULL (a block glb); it is appended to records when a primitive of
// the row takes batch ids. False only when a first-row material cannot be added; *tileModel is
// then NULL and the error is stored through ctx.errorOut.
struct MergeBuffers;
bool MergeRowModel(TileBuildContext& ctx, CNkGeoModel*& tileModel, CNkGeoModel* rowModel,
                   InstanceRecord* record, InstanceRecordArray& records, MaterialDocument& doc,
                   MergeBuffers* buffers = nullptr);

// The views that appends made in one tile build, each in a block with room to grow: a view
// that takes row after row then copies each byte a bounded number of times, not the whole view
// again per row. Held for the whole build (across rows); without it every append copies.
struct GrowingBlock;
struct MergeBuffers {
  std::unordered_map<const CglTFBufferView*, std::shared_ptr<GrowingBlock>> blocks;
};

// The state of merging one row: accessors already moved (old name -> new name) and the
// reference slots rewritten in this merge (node, kind, index), never rewritten twice.
struct RowMerge {
  std::unordered_map<std::u16string, CNkString> movedAccessors;
  std::set<std::tuple<const void*, int, int>> rewritten;
  MergeBuffers* buffers = nullptr;
};

// Merges the primitives of mesh (a mesh of rowModel) into tileModel; answers the name the mesh
// now has in tileModel, or an empty text when none of its primitives remained there.
CNkString MergeMeshPrimitives(TileBuildContext& ctx, CNkGeoModel* tileModel, CNkGeoModel* rowModel,
                              CglTFMesh* mesh, uint16_t batchId, InstanceRecord* record,
                              InstanceRecordArray& records, MaterialDocument& doc, RowMerge& state);
void AppendPrimitiveData(CNkGeoModel* tileModel, CglTFPrimitive* target, CNkGeoModel* rowModel,
                         CglTFPrimitive* source, MergeBuffers* buffers = nullptr);
void AppendAccessorData(CNkGeoModel* tileModel, CglTFAccessor* target, CNkGeoModel* rowModel,
                        CglTFAccessor* source, MergeBuffers* buffers = nullptr);
// Moves accessor `name` of rowModel, with its view, into tileModel; answers its new name
// (empty when rowModel has no such accessor and it was not moved before).
CNkString RenameAccessor(CNkGeoModel* rowModel, CNkGeoModel* tileModel, const CNkString& name,
                         RowMerge& state);
CNkString RenameBufferView(CNkGeoModel* rowModel, CNkGeoModel* tileModel, CglTFBufferView* view);
// n values of the batch id for the n vertices of the primitive, unsigned 16-bit (5123) or, for
// glTF 2.0 bodies, float (5126): glTF 2.0 requires every vertex attribute element to start on a
// 4-byte boundary, which tightly packed 16-bit values break. A float holds every 16-bit id.
bool AddBatchIdAttribute(CNkGeoModel* model, CglTFPrimitive* primitive, uint16_t batchId,
                         bool underscore, int componentType = 5123);
// The batch-id component type of a build: float for glTF 2.0, unsigned 16-bit for glTF 1.0.
int BatchIdComponentType(const TileBuildContext& ctx);
void FlattenSceneNodes(CNkGeoModel* tileModel);
void RemoveEmptyNodes(CNkGeoModel* model);
// Matrix, rotation (1e-7), scale and translation (1e-4) present in both or absent in both, and
// equal within the tolerance where present.
bool SameTransform(const CglTFNode& a, const CglTFNode& b);

}  // namespace nktiles
