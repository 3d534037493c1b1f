// Instanced tiles (i3dm, version 1) and the block glb they show. An instanced tile's row models
// hold one node per instance, every mesh naming the same block; the body lists each instance's
// position, orientation and scale and refers to the block's glb by URI, so a client loads it once:
//   "i3dm", 1, byteLength = 32 + FJ + FB + BJ + U, FJ, FB, BJ, 0, gltfFormat 0
// then the feature table JSON (space-padded to 4), its binary, the batch table JSON (padded so
// that FB + BJ is a multiple of 4) and the URI "../../blk/[set_]block[_letter].glb", unpadded.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "body_context/InstanceRecord.h"
#include "body_context/TileBuildContext.h"
#include "nkcore/tileset.h"
#include "nkfcu/NkGeoCoordSys.h"

namespace nktiles {

using Json = nlohmann::ordered_json;

struct InstanceSet {
  InstanceSet() = default;
  ~InstanceSet() { ClearInstanceRecords(records); }
  InstanceSet(const InstanceSet&) = delete;
  InstanceSet& operator=(const InstanceSet&) = delete;

  uint32_t setId = 0;
  uint32_t geoClassId = 0;
  CNkString blockName;  // suffixed for the URI
  double rtcCentre[3] = {};
  std::vector<std::array<double, 3>> positions;  // relative to the RTC centre
  std::vector<std::array<double, 4>> rotations;  // x, y, z, w
  std::vector<std::array<double, 3>> scales;     // emptied when no instance is scaled
  bool nonUniform = false;
  CNkProCoordinateSystem projected;
  InstanceRecordArray records;  // one per instance
};

// The i3dm of an instanced tile (NkAnswerAlloc), or NULL with the error in ctx.errorOut.
uint8_t* BuildI3dmTile(TileBuildContext& ctx, uint32_t* outLength);
// The body of the set, or NULL with the error stored through errorOut.
uint8_t* BuildI3dmBody(const InstanceSet& set, uint32_t* outLength, NkErrorHandle* errorOut);
// The feature table JSON and its binary (NkAnswerAlloc, *binaryLength bytes).
void BuildI3dmFeatureTable(Json& table, uint8_t** binary, size_t* binaryLength,
                           const InstanceSet& set);
// The body around its parts: the feature table JSON (padded here) and binary, the batch table
// JSON (padded so that it ends aligned) and the block URI. NULL with the reason in error when
// the body would not fit its u32 length.
uint8_t* PackI3dm(std::string_view featureJson, const uint8_t* featureBinary,
                  size_t featureBinaryLength, std::string_view batchJson, std::string_view uri,
                  uint32_t* outLength, std::string& error);
// "../../blk/%s.glb" for a built-in block ("nkinbuilt_…"), else "../../blk/%d_%s.glb".
std::string BlockUri(uint32_t setId, const CNkString& blockName);

// The glb of one block row (the tile export finds the row by name). version 512 gives glTF 2.0,
// any other glTF 1.0. NULL with the error stored through errorOut.
uint8_t* BuildBlockGlb(CNkGeoBlockTable* blockTable, CNkGeoBlockRow* blockRow, int version,
                       bool draco, bool embed, const char* textureFolder, uint32_t* outLength,
                       NkErrorHandle* errorOut);
uint8_t* BuildBlockGltf(TileBuildContext& ctx, CNkGeoBlockTable* blockTable,
                        CNkGeoBlockRow* blockRow, uint32_t* outLength);

}  // namespace nktiles
