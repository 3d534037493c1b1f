// BuildB3dmTile.
#include <cstring>
#include <string>

#include "b3dm/B3dmBody.h"
#include "draco/DracoCompression.h"
#include "glb/GlbLayout.h"
#include "i3dm/I3dmBody.h"
#include "model/BuildErrors.h"
#include "model/TileModel.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkJson.h"

// GCC 12 sees a null object behind nlohmann iterators after inlining; the trees here exist.
#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace nktiles {
namespace {

void Put(uint8_t*& p, uint32_t v) {
  std::memcpy(p, &v, 4);
  p += 4;
}

void PutPadded(uint8_t*& p, const std::string& text, uint32_t padded) {
  std::memcpy(p, text.data(), text.size());
  std::memset(p + text.size(), ' ', padded - text.size());
  p += padded;
}

std::string Text(const Json& j) {
  std::string out;
  NkWriteJson(j, out);
  return out;
}

}  // namespace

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
  const std::string feature =
      level >= kFeatureTableLevel ? Text(Json{{"BATCH_LENGTH", records.GetCount()}}) : "";
  Json batchTable = Json::object();
  BuildBatchTableJson(batchTable, tile->GetGeoClassId(), records);
  ClearInstanceRecords(records);
  const std::string batch = Text(batchTable);

  const uint32_t fj = PaddedTo4(feature.size()), bj = PaddedTo4(batch.size());
  const uint32_t total = 28 + fj + bj + glbLength;
  auto* body = static_cast<uint8_t*>(NkAnswerAlloc(total));
  uint8_t* p = body;
  std::memcpy(p, "b3dm", 4);
  p += 4;
  Put(p, 1);
  Put(p, total);
  Put(p, fj);
  Put(p, 0);
  Put(p, bj);
  Put(p, 0);
  PutPadded(p, feature, fj);
  PutPadded(p, batch, bj);
  std::memcpy(p, glb, glbLength);
  nkFreeMem(glb);
  *outLength = total;
  return body;
}

}  // namespace nktiles
