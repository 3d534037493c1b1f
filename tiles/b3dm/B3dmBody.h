// BuildB3dmTile, the body builder behind the tile exports: a batched 3D model (b3dm, version 1)
// around the merged glb of the tile, or the i3dm of an instanced tile. Little-endian u32 header:
//   "b3dm", 1, byteLength = 28 + FJ + BJ + G, FJ, 0, BJ, 0
// then the feature table JSON {"BATCH_LENGTH":n} (left out, FJ = 0, below kFeatureTableLevel), the
// batch table JSON {"ID":["class_object",…],"NAME":[…],"OWNER":[…]} ({} without records), each
// padded with spaces to a multiple of 4, and the glb.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "b3dm/FeatureTableLevel.h"
#include "nkcore/tileset.h"

namespace nktiles {

// The body (NkAnswerAlloc; nkFreeMem) and *outLength its length (0 at entry), or NULL with the
// builder's error in *errorOut (may be NULL). The tile reference is released.
uint8_t* BuildB3dmTile(CNkTile* tile, int level, uint32_t version, bool draco, bool embed,
                       bool compiled, const char* textureFolder, uint32_t* outLength,
                       NkErrorHandle* errorOut);

// The body around its parts: the feature and batch table JSON texts, padded here, and the glb.
// NULL with the reason in error when the body would not fit its u32 length.
uint8_t* PackB3dm(std::string_view featureJson, std::string_view batchJson, const uint8_t* glb,
                  uint32_t glbLength, uint32_t* outLength, std::string& error);

}  // namespace nktiles
