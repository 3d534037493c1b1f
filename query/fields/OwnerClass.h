// The owner class of a geo class: the class its objects take their attributes from.
#pragma once
#include "nkcore/dataclass.h"
#include "nkcore/dataset.h"
#include "nkfcu/NkRef.h"

namespace nkquery {
// The class named by the data-class table's OBJREF where that column exists; otherwise the class
// type before the "." of the first dotted OWNER value among the class's first 100 rows, or the
// fixed owner of a road or intersection model table without rows. Empty when there is none.
CNkRef<CNkGeoClass> FindOwnerGeoClass(CNkDataset* dataset, CNkGeoClass* geoClass);
}  // namespace nkquery
