// The box in which an object's extent is gathered: longitude (X), latitude (Y) in degrees and
// height (Z) in metres, answered as "extent": [minX, minY, maxX, maxY, minZ, maxZ].
#pragma once
#include "common/Failure.h"

namespace nkquery {
struct ObjectExtent {
  bool empty = true;
  double minX = 0, minY = 0, minZ = 0, maxX = 0, maxY = 0, maxZ = 0;

  void Merge(double x, double y, double z) {
    if (empty) {
      minX = maxX = x;
      minY = maxY = y;
      minZ = maxZ = z;
      empty = false;
      return;
    }
    if (x <= minX) minX = x;
    if (y <= minY) minY = y;
    if (z <= minZ) minZ = z;
    if (x >= maxX) maxX = x;
    if (y >= maxY) maxY = y;
    if (z >= maxZ) maxZ = z;
  }
  Json ToJson() const { return Json::array({minX, minY, maxX, maxY, minZ, maxZ}); }
};
}  // namespace nkquery
