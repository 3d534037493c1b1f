// BuildTileModel: the glb of one tile from its model rows. Each row's model is moved into the
// tile's frame, merged into one glTF model with one material document, and written by the glb
// writer; every row whose model carries batch ids gets an InstanceRecord, in batch-id order.
#pragma once
#include <cstdint>

#include "body_context/InstanceRecord.h"
#include "body_context/TileBuildContext.h"
#include "nkcore/gltf.h"

namespace nktiles {

// The glb (NkAnswerAlloc; nkFreeMem), *outLength its length (0 at entry), or NULL with the
// error stored through ctx.errorOut. records receives the records; the caller clears them.
uint8_t* BuildTileModel(TileBuildContext& ctx, uint32_t* outLength, InstanceRecordArray& records);

// True when the model has no ECI centre or one further than 0.001 from the tile's on an axis.
bool NeedsReframe(const CNkGeoModel& model, const double tileEci[3]);

}  // namespace nktiles
