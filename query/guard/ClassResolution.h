// The geo class and the optional owner class that a query request names: "geoClassId" (a number,
// truncated) wins over "geoClassType" (a string); "OwnerGeoClassId" over "OwnerGeoClassType". A
// key of another JSON type counts as absent; an id outside 32 bits names no class.
#pragma once
#include "common/Failure.h"
#include "nkcore/dataset.h"
#include "objects/GeoObject.h"

namespace nkquery {
// False with 2 "未发现指定的geoClassId %d", "未发现指定的geoClassType %s" or
// "未发现geoClassId 或 geoClassType定义".
bool ResolveGeoClass(const Json& request, CNkDataset* dataset, OpenedClass& out, Failure& failure);
// Empties out first; true with no class when the request names no owner; false with 2
// "未发现指定的OwnerGeoClassId %d" or "未发现指定的OwnerGeoClassType %s".
bool ResolveOwnerGeoClass(const Json& request, CNkDataset* dataset, OpenedClass& out,
                          Failure& failure);
}  // namespace nkquery
