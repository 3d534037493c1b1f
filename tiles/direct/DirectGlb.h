// BuildDirectGlb: the glb of a tile of plain rows (direct/DirectRows.h) straight from the rows'
// blob bytes, the same bytes as the object path's. NULL when the tile is not one the direct path
// takes (any option, row or irregularity it does not reproduce): then nothing was changed and
// nothing stored through ctx.errorOut, and the object path builds the tile (and gives its
// errors).
#pragma once
#include <cstdint>

#include "body_context/InstanceRecord.h"
#include "body_context/TileBuildContext.h"
#include "nkfcu/NkGeoCoordSys.h"

namespace nktiles {

// As BuildTileModel, for a tile whose frame (projected system, ECI and LBH centres) the caller
// computed once.
uint8_t* BuildDirectGlb(TileBuildContext& ctx, const CNkProCoordinateSystem& projected,
                        const double eci[3], const double lbh[3], bool simplified,
                        uint32_t* outLength, InstanceRecordArray& records);

// For the tests and benchmarks that hold both paths against each other: off sends every tile
// down the object path (process-wide); the count says how many glbs the direct path built.
void SetDirectPathEnabled(bool enabled);
uint64_t DirectGlbCount();

}  // namespace nktiles
