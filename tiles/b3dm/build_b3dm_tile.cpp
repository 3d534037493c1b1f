// BuildB3dmTile.
#include <string>

#include "b3dm/B3dmBody.h"
#include "batch_table/BatchTable.h"
#include "body_kit/BuildErrors.h"
#include "body_writer/BodyWriter.h"
#include "draco/DracoCompression.h"
#include "glb/GlbLayout.h"
#include "i3dm/I3dmBody.h"
#include "model/TileModel.h"
#include "nkfcu/NkExports.h"
#include "nkframe/ErrorCodes.h"
#include "nkframe/ErrorOut.h"

namespace nktiles {
// Turns one tile into a finished body. The request's options and references go into one build
// context, instanced tiles branch off to the i3dm builder, and for the rest the model step yields
// a glb and the batch records from which the JSON tables are written. PackB3dm sizes the whole
// body before writing, so an oversized one fails without output. With no records at level 3 the
// tables take 18 and 2 characters, padded to 20 and 4, so the glb starts at byte 52.
uint8_t* PackB3dm(std::string_view featureJson, std::string_view batchJson, const uint8_t* glb,
                  uint32_t glbLength, uint32_t* outLength, std::string& error) {
  const uint64_t fj = PaddedTo4(featureJson.size()), bj = PaddedTo4(batchJson.size());
  const uint64_t total = 28 + fj + bj + glbLength;
  BodyWriter body("b3dm", total);
  if (!body.Ok()) {
    error = body.Error();
    return nullptr;
  }
  body.Tag("b3dm");
  body.U32(1);
  body.U32(total);
  body.U32(fj);
  body.U32(0);
  body.U32(bj);
  body.U32(0);
  body.Padded(featureJson, fj);
  body.Padded(batchJson, bj);
  body.Bytes(glb, glbLength);
  return body.Finish(outLength);
}

uint8_t* BuildB3dmTile(CNkTile* tile, int level, uint32_t version, bool draco, bool embed,
                       bool compiled, const char* textureFolder, uint32_t* outLength,
                       NkErrorHandle* errorOut) {
  const bool encoder = LoadDracoEncoder(nullptr, 0) != nullptr;
  *outLength = 0;
  TileBuildContext ctx;
  ctx.tile = tile;  // the context releases it
  if (CNkTilesetTable* table = tile->TilesetTable()) {
    ctx.setOfTileset = table->GetSetOfTileset();
    table->Release();
  }
  ctx.version = version;
  ctx.embed = embed;
  ctx.compiled = compiled;
  ctx.textureFolder = textureFolder;
  ctx.errorOut = errorOut;
  ctx.draco = draco && version == kGltf2VersionCode && encoder;
  if (ctx.setOfTileset == nullptr) {  // the tile's tables are gone: nothing to build from
    nkframe::StoreObjectError(errorOut, tile);
    return nullptr;
  }
  if (tile->GetIsInstancedTile()) return BuildI3dmTile(ctx, outLength);

  InstanceRecordArray records;
  uint32_t glbLength = 0;
  uint8_t* glb = BuildTileModel(ctx, &glbLength, records);
  if (glb == nullptr) return nullptr;
  const std::string feature = level >= kFeatureTableLevel
                                  ? "{\"BATCH_LENGTH\":" + std::to_string(records.GetCount()) + "}"
                                  : std::string();
  // Must run before the records are cleared, since the text is read from them; the tile is still
  // usable because ctx holds its reference until return.
  const std::string batch = BatchTableText(tile->GetGeoClassId(), records);
  ClearInstanceRecords(records);

  std::string error;
  uint8_t* body = PackB3dm(feature, batch, glb, glbLength, outLength, error);
  // PackB3dm copied the glb or refused before reading it, so the block is freed here on both
  // paths.
  nkFreeMem(glb);
  if (body == nullptr) nkframe::StoreNewError(errorOut, nkframe::kErrBadContent, error.c_str());
  return body;
}

}  // namespace nktiles
