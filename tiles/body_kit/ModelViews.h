// Buffer views the tile-body steps add to a model: each owns its bytes, an NkAnswerAlloc block
// that the view frees with nkFreeMem.
#pragma once
#include <cstddef>
#include <cstdint>

#include "nkcore/gltf.h"

namespace nktiles {

// A copy of size bytes (size > 0) as a new view; answers the view's name.
CNkString AddCopiedView(CNkGeoModel* model, const void* bytes, size_t size, uint32_t target);
// A view over block (NkAnswerAlloc, size > 0), which it takes over.
CNkString AddOwnedView(CNkGeoModel* model, uint8_t* block, uint32_t size, uint32_t target);

}  // namespace nktiles
