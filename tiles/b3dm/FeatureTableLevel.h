// The body level from which a b3dm carries its feature table. Every URL request asks this level,
// and only bodies of this level or above are kept in the tile cache.
#pragma once

namespace nktiles {

inline constexpr int kFeatureTableLevel = 3;

}  // namespace nktiles
