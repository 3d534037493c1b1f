// BuildI3dmTile: the instances of an instanced tile, one per node of its row models.
#include <cmath>

#include "body_kit/BuildErrors.h"
#include "frames/Frames.h"
#include "i3dm/I3dmBody.h"
#include "model/TileModel.h"
#include "nkcore/dataclass.h"
#include "nkcore/gltf.h"
#include "nkfcu/NkRef.h"

namespace nktiles {
namespace {

// Size of each owner buffer in UTF-16 units, terminator included.
constexpr int kOwnerChars = 64;
// Differences up to this count as no scaling, which absorbs rounding in the stored node scales.
constexpr double kScaleTolerance = 0.001;

}  // namespace

// Walks the rows once, checks that every mesh names one and the same block, and collects one
// instance per node with a translation. Each early return frees what was collected: the set clears
// its records and the references go out of scope.
uint8_t* BuildI3dmTile(TileBuildContext& ctx, uint32_t* outLength) {
  *outLength = 0;
  CNkTile* tile = ctx.tile;
  InstanceSet set;
  double lbh[3];
  tile->AddRef();
  GetTileFrame(tile, set.projected, set.rtcCentre, lbh);
  set.setId = ctx.setOfTileset->GetId();
  set.geoClassId = tile->GetGeoClassId();
  const bool simplified = tile->GetIsSimply();
  CNkRef<CNkCursor> cursor(tile->GetRows(true));
  if (!cursor) {
    nkframe::StoreObjectError(ctx.errorOut, tile);
    return nullptr;
  }
  CNkString lastProblem;
  bool scaled = false;
  bool haveBlock = false;
  while (CNkRow* next = cursor->NextRow()) {
    CNkRef<CNkRow> rowHolder(next);
    CNkGeoRow* row = nk_cast<CNkGeoRow>(next);
    if (row == nullptr) continue;
    CNkRef<CNkGeoModel> model(row->GetModel(simplified));
    if (!model) {
      // An empty model only skips its row. The text is kept for the error that is reported if no
      // instance is found at all.
      lastProblem = u"模型为空";
      continue;
    }
    CglTFMeshes* meshes = model->Meshes();
    for (int m = 0; m < meshes->Count(); ++m) {
      const NkWChar* block = meshes->Item(m)->BlockName();
      // The first named mesh fixes the block for the whole tile. A later mesh with another block,
      // or any mesh without one, fails the tile, because the body has room for a single URI.
      if (block != nullptr && !haveBlock) {
        set.blockName = block;
        haveBlock = true;
      } else if (block == nullptr || set.blockName.Compare(block) != 0) {
        CNkString text;
        text.Format("Tile %d_%d_%d_%d_%d为无效的引用模式", static_cast<int>(set.setId),
                    static_cast<int>(set.geoClassId), static_cast<int>(tile->GetTileId()),
                    simplified ? 1 : 0, row->GetObjId());
        nkframe::StoreNewError(ctx.errorOut, 5, text);
        return nullptr;
      }
    }
    NkWChar ownerA[kOwnerChars] = {}, ownerB[kOwnerChars] = {};
    row->GetOwner(ownerA, ownerB);
    // Must run before the nodes are read, since their translations are stored below as positions
    // relative to the RTC centre.
    if (NeedsReframe(*model.get(), set.rtcCentre))
      TransformInstanceNodes(model.get(), set.rtcCentre, lbh, set.projected);
    CglTFNodes* nodes = model->Nodes();
    for (int n = 0; n < nodes->Count(); ++n) {
      const CglTFNode* node = nodes->Item(n);
      // Rotation and scale start as identity, the values glTF gives a node that leaves them out.
      double t[3], q[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
      if (!node->Translation(t)) {
        lastProblem = u"i3dm的node没有Translation属性";
        continue;
      }
      node->Rotation(q);
      node->Scale(s);
      // A scale of (2, 2, 2) sets only scaled and is written as one float; (1, 1, 1.5) sets both
      // flags and needs three.
      if (std::fabs(s[0] - s[1]) > kScaleTolerance || std::fabs(s[0] - s[2]) > kScaleTolerance)
        set.nonUniform = true;
      for (double c : s)
        if (std::fabs(c - 1) > kScaleTolerance) scaled = true;
      // The four containers grow together, so one index means the same instance in each; the
      // feature table and the batch ids rely on this.
      set.positions.push_back({t[0], t[1], t[2]});
      set.rotations.push_back({q[0], q[1], q[2], q[3]});
      set.scales.push_back({s[0], s[1], s[2]});
      set.records.Add(new InstanceRecord(static_cast<uint32_t>(row->GetObjId()), row->GetName(),
                                         ownerA, ownerB));
    }
  }
  // Nodes skipped above do not fail the tile by themselves; only a tile left with no instance
  // does, and the last problem seen is added to the message.
  if (set.positions.empty()) {
    CNkString text;
    text.Format("Tile %d_%d_%d_%d为空", static_cast<int>(set.setId),
                static_cast<int>(set.geoClassId), static_cast<int>(tile->GetTileId()),
                simplified ? 1 : 0);
    if (!lastProblem.IsEmpty()) text = text + u"(" + lastProblem.str() + u")";
    nkframe::StoreNewError(ctx.errorOut, 16, text);
    return nullptr;
  }
  // Cleared rather than written as ones, which saves the column. nonUniform then has no effect,
  // even if it was set.
  if (!scaled) set.scales.clear();
  // The suffix makes the URI name the variant of the block that fits this tile's version and
  // compression. It is added only after the walk, because the block comparison above needs the
  // bare name.
  if (set.blockName.Find(u"nkinbuilt_") != 0) {
    const CNkString letter =
        MakeTileVariantSuffix(ctx.version == kGltf2VersionCode, ctx.draco, false);
    if (!letter.IsEmpty()) set.blockName = set.blockName + u"_" + letter.str();
  }
  return BuildI3dmBody(set, outLength, ctx.errorOut);
}

}  // namespace nktiles
