// The attribute fields of a geo class as its dataset's field registry (GeoColumRegistry) lists
// them, in registry row order.
#pragma once
#include <cstdint>

#include "nkcore/dataset.h"
#include "nkcore/table.h"
#include "nkfcu/NkRef.h"

namespace nkquery {
// The registered fields of the class; empty when the registry is missing, cannot be read or
// registers nothing for it. Each call reads the registry anew.
CNkRef<CNkFieldCollection> LoadGeoClassFields(CNkDataset* dataset, int32_t geoClassId);

// One registry row as a field. The column positions are looked up once, on a query's first row.
struct RegistryColumns {
  int name, alias, type, size, edit, nullable, group;
};
RegistryColumns RegistryColumnsOf(const CNkRow* row);
CNkRef<CNkField> FieldOfRegistryRow(const CNkRow* row, const RegistryColumns& columns);
}  // namespace nkquery
