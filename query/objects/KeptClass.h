// The opened class kept with a pooled connection between calls, beside the class's kept registry
// fields and under the same rule: it serves only while the file's data version is the one the
// fields were read at, so any commit elsewhere (a column added by another process) opens it anew.
#pragma once
#include <cstdint>

#include "fields/KeptFields.h"
#include "objects/GeoObject.h"

namespace nkquery {
// The class as OpenGeoObjectById opens it, from the connection's entry when it was kept at the
// fields' version, else opened anew (and kept when the fields are stamped).
bool CurrentOpenedClass(CNkThreadDBDataSource* connection, int32_t geoClassId,
                        const KeptFields& fields, OpenedClass& out, Failure& failure);

// After the caller's own commit moved the kept fields from `from` to `to`, the class follows.
void MoveKeptClass(CNkThreadDBDataSource* connection, int32_t geoClassId, uint32_t from,
                   uint32_t to);
}  // namespace nkquery
