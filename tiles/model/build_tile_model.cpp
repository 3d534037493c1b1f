// BuildTileModel: rows -> re-framed models -> one merged model -> glb.
#include <cmath>

#include "body_kit/BuildErrors.h"
#include "direct/DirectGlb.h"
#include "frames/Frames.h"
#include "glb/GlbWriter.h"
#include "merge/ModelMerge.h"
#include "model/TileModel.h"
#include "nkcore/dataclass.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkRef.h"

namespace nktiles {
namespace {

// Builds a tile's glb by trying the direct way first and otherwise merging the rows' models one by
// one. Each model is brought to the tile's centre before MergeRowModel takes it over, and the
// merged model goes to the glb writer at the end. Ownership moves with each step: tileModelHolder
// owns the merged model between merges, and a record belongs to records only once the merge has
// appended it.
constexpr int kOwnerChars = 64;

// A compiled model is tried only for unsimplified tiles when the context allows it; if there is
// none, the row's ordinary model is used.
CNkGeoModel* ModelOfRow(CNkGeoRow* row, bool simplified, bool compiled) {
  CNkGeoModel* model = !simplified && compiled ? row->GetCompiledModel() : nullptr;
  if (model == nullptr) model = row->GetModel(simplified);
  return model;
}

}  // namespace

bool NeedsReframe(const CNkGeoModel& model, const double tileEci[3]) {
  double c[3];
  if (!model.ECICenter(c)) return true;
  // One axis is enough: offsets of 0, 0 and 0.002 ask for a re-frame, while 0.0005 on each axis
  // does not.
  for (int i = 0; i < 3; ++i)
    if (std::fabs(c[i] - tileEci[i]) > 0.001) return true;
  return false;
}

uint8_t* BuildTileModel(TileBuildContext& ctx, uint32_t* outLength, InstanceRecordArray& records) {
  *outLength = 0;
  CNkTile* tile = ctx.tile;
  CNkProCoordinateSystem projected;
  double eci[3], lbh[3];
  tile->AddRef();
  GetTileFrame(tile, projected, eci, lbh);
  const bool simplified = tile->GetIsSimply();
  // Tiles of plain rows go the direct way; it answers NULL, having changed nothing, for all else.
  if (uint8_t* glb = BuildDirectGlb(ctx, projected, eci, lbh, simplified, outLength, records))
    return glb;
  CNkRef<CNkCursor> cursor(tile->GetRows(true));
  if (!cursor) {
    nkframe::StoreObjectError(ctx.errorOut, tile);
    return nullptr;
  }
  CNkGeoModel* tileModel = nullptr;
  CNkRef<CNkGeoModel> tileModelHolder;  // released on every way out
  MaterialDocument doc;
  MergeBuffers buffers;  // outlives tileModel's use of it: the blocks are kept by the views
  NkWChar ownerA[kOwnerChars], ownerB[kOwnerChars];
  while (CNkRow* next = cursor->NextRow()) {
    CNkRef<CNkRow> rowHolder(next);
    CNkGeoRow* row = nk_cast<CNkGeoRow>(next);
    if (row == nullptr) continue;
    CNkGeoModel* model = ModelOfRow(row, simplified, ctx.compiled);
    if (model == nullptr) continue;
    // Emptied for each row, so that owners left unwritten by GetOwner do not carry over from the
    // row before.
    ownerA[0] = ownerB[0] = 0;
    row->GetOwner(ownerA, ownerB);
    auto* record =
        new InstanceRecord(static_cast<uint32_t>(row->GetObjId()), row->GetName(), ownerA, ownerB);
    // Must come before the merge, which joins primitives without looking at centres. The first
    // model becomes the tile model, so the centres set here are also the tile model's.
    if (NeedsReframe(*model, eci)) {
      TransformModelPositions(model, eci, lbh, projected);
      model->SetECICenter(eci);
      model->SetLBHCenter(lbh);
    }
    const int before = records.GetCount();
    // The holder lets go first because the merge may change tileModel; resetting it while it still
    // held the same pointer would release the model in use.
    tileModelHolder.release();
    const bool merged = MergeRowModel(ctx, tileModel, model, record, records, doc, &buffers);
    tileModelHolder.reset(tileModel);
    // A grown count is the only sign that records took the record; otherwise it is still ours to
    // delete.
    const bool appended = records.GetCount() > before;
    if (!merged) {
      if (!appended) delete record;
      ClearInstanceRecords(records);
      return nullptr;
    }
    if (!appended) delete record;
  }
  // No row gave a model. Set 3, class 1, tile 42, not simplified, reads "Tile 3_1_42_0为空".
  if (tileModel == nullptr) {
    CNkString text;
    text.Format("Tile %d_%d_%d_%d为空", static_cast<int>(ctx.setOfTileset->GetId()),
                static_cast<int>(tile->GetGeoClassId()), static_cast<int>(tile->GetTileId()),
                simplified ? 1 : 0);
    nkframe::StoreNewError(ctx.errorOut, 16, text);
    return nullptr;
  }
  return WriteGltfBody(ctx.version, ctx.draco, eci, outLength, tileModelHolder.release(), doc,
                       projected, ctx.errorOut);
}

}  // namespace nktiles
