// Keeping the tile tree of a geo class consistent after objects of it were deleted.
#pragma once
#include <cstdint>
#include <vector>

class CNkDBDataSource;
class CNkGeoClass;

namespace nktiles {
// For each tile, in order: stamps it when it still holds objects (or when that cannot be told),
// deletes it when it holds none and has no children, and deletes its parent with it when the
// parent held only this tile and no object. The tile that remains above a deleted one is stamped.
// Stamps are max(now, stamp + 1), so two deletions within one second still change the stamp.
// Statements run on `database` inside the caller's transaction; false when one of them failed.
bool DeleteObjectsOfTiles(CNkDBDataSource* database, CNkGeoClass* cls,
                          const std::vector<int32_t>& tileIds, uint32_t now);
}  // namespace nktiles
