// The options and shared state of one tile build, filled by the body writer from the tile
// export's arguments and kept for the length of the build.
#pragma once
#include <cstdint>
#include <map>

#include "nkcore/tileset.h"
#include "nkfcu/NkTypes.h"
#include "variants/TileVariant.h"

class CMyJsonObj;

namespace nktiles {

struct TileBuildContext {
  TileBuildContext() = default;
  ~TileBuildContext();  // releases the two references it holds
  TileBuildContext(const TileBuildContext&) = delete;
  TileBuildContext& operator=(const TileBuildContext&) = delete;

  bool IsGltf2() const { return version == kGltf2VersionCode; }

  // One counted reference each, released with the context. The set of tilesets gives the
  // material table, the texture table and the coordinate system; the tile is NULL when a block
  // glb is built.
  CNkSetOfTileset* setOfTileset = nullptr;
  CNkTile* tile = nullptr;
  uint32_t version = kGltf1VersionCode;  // 512 selects glTF 2.0, any other value glTF 1.0
  bool embed = false;                    // textures as buffer views instead of URIs
  bool compiled = true;                  // rows give their compiled model
  bool draco = false;  // only with glTF 2.0, when asked and the encoder library is loaded
  const char* textureFolder = nullptr;  // where texture images are also written as files, or NULL
  // Every material of this build whose technique declares a batch-id parameter: true when that
  // parameter's semantic is "_BATCHID", false for "BATCHID".
  std::map<const CMyJsonObj*, bool> materialBatchIdFlags;
  NkErrorHandle* errorOut = nullptr;  // where a failing step stores its error handle; may be NULL
};

}  // namespace nktiles
