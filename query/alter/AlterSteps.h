// The changes of a checked schema request, each on the class's column and on the field's
// registry rows. They run inside the caller's transaction; each answers false with the failure of
// the object that failed.
#pragma once
#include "common/Failure.h"
#include "nkcore/dataclass.h"
#include "nkcore/dbdatasource.h"

namespace nkquery {
struct AlterTarget {
  CNkGeoClass* geoClass;
  CNkTable* registry;
  CNkDBDataSource* database;
};

bool DropAttrFields(const AlterTarget& target, const Json& request, Failure& failure);
bool ModifyAttrFields(const AlterTarget& target, const Json& request, Failure& failure);
bool AddAttrFields(const AlterTarget& target, const Json& request, Failure& failure);
}  // namespace nkquery
