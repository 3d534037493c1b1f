// The body builders the tile and block exports call, until the body writers are part of the
// library: every build answers error 12, so documents, textures and errors can be served first.
#pragma once
#include <cstdint>

#include "nkcore/tileset.h"
#include "nkfcu/NkTypes.h"

namespace nktiles {

// Takes over the reference to the tile.
uint8_t* BuildB3dmTile(CNkTile* tile, int level, int version, bool draco, bool embed, bool compiled,
                       const char* textureFolder, uint32_t* outLen, NkErrorHandle* outError);
uint8_t* BuildBlockGlb(CNkGeoBlockTable* blockTable, CNkGeoBlockRow* blockRow, int version,
                       bool draco, bool embed, const char* textureFolder, uint32_t* outLen,
                       NkErrorHandle* outError);

}  // namespace nktiles
