// The glb of one block: its model merged as a first row (materials and textures, no batch ids,
// image URIs "../images/…") and written in its own frame, without a relative-to-centre point.
#include "body_kit/BuildErrors.h"
#include "draco/DracoCompression.h"
#include "frames/Frames.h"
#include "glb/GlbWriter.h"
#include "i3dm/I3dmBody.h"
#include "merge/ModelMerge.h"
#include "nkcore/gltf.h"
#include "nkfcu/NkRef.h"

namespace nktiles {

// Runs the block's model through the same merge as a tile row, then hands the merged model and its
// material document to the glTF writer. The context must already carry the set, version, draco
// flag and errorOut. *outLength is zeroed first, so the failures that return from here report no
// bytes.
uint8_t* BuildBlockGltf(TileBuildContext& ctx, CNkGeoBlockTable* blockTable,
                        CNkGeoBlockRow* blockRow, uint32_t* outLength) {
  *outLength = 0;
  CNkGeoModel* model = blockRow->GetModel();
  if (model == nullptr) {
    CNkString text;
    // The message names table, block and id, since the host may have asked for the block by name
    // only.
    text.Format("申请的glTF无效(Table:%s, BLKNAME:%s, BLKID:%d)\n", blockTable->TableName(),
                blockRow->GetName(), static_cast<int>(blockRow->GetId()));
    nkframe::StoreObjectError(ctx.errorOut, blockRow, text);
    return nullptr;
  }
  const CNkProCoordinateSystem projected = ProjectedSystemOfSet(ctx.setOfTileset);
  CNkGeoModel* merged = nullptr;
  InstanceRecordArray records;
  MaterialDocument doc;
  if (!MergeRowModel(ctx, merged, model, nullptr, records, doc)) return nullptr;
  const double origin[3] = {0, 0, 0};
  return WriteGltfBody(ctx.version, ctx.draco, origin, outLength, merged, doc, projected,
                       ctx.errorOut);
}

uint8_t* BuildBlockGlb(CNkGeoBlockTable* blockTable, CNkGeoBlockRow* blockRow, int version,
                       bool draco, bool embed, const char* textureFolder, uint32_t* outLength,
                       NkErrorHandle* errorOut) {
  // Looked up on each call, even when draco is false; the result counts only in the draco flag
  // below.
  const bool encoder = LoadDracoEncoder(nullptr, 0) != nullptr;
  TileBuildContext ctx;
  ctx.setOfTileset = blockTable->GetSetOfTileset();
  // Any code other than the glTF 2.0 one falls back to 1.0, so 512 gives 2.0 while 0 or 256 gives
  // 1.0.
  ctx.version =
      version == static_cast<int>(kGltf2VersionCode) ? kGltf2VersionCode : kGltf1VersionCode;
  ctx.embed = embed;
  ctx.compiled = true;
  // Compression is dropped without an error when the output is glTF 1.0 or the encoder did not
  // load; the caller then gets an uncompressed glb.
  ctx.draco = draco && ctx.version == kGltf2VersionCode && encoder;
  ctx.textureFolder = textureFolder;
  ctx.errorOut = errorOut;
  // Checked before the build, which derives the projected system from this set.
  if (ctx.setOfTileset == nullptr) {
    *outLength = 0;
    nkframe::StoreObjectError(errorOut, blockTable);
    return nullptr;
  }
  return BuildBlockGltf(ctx, blockTable, blockRow, outLength);
}

}  // namespace nktiles
