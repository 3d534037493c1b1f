// The registry fields of a class kept with a pooled connection between calls, for the answer that
// reads them on every call (the attribute update). An entry serves while the connection's change
// stamp stays where the entry was read: a commit of another connection or process, any schema
// change and every row this connection writes move it, so an alteration shows at once.
#pragma once
#include <cstdint>

#include "common/Held.h"
#include "nkcore/dataset.h"
#include "nkcore/dbdatasource.h"

namespace nkquery {
struct KeptFields {
  Held<CNkFieldCollection> fields;  // NULL when the class has none; shared: read it only
  bool stamped = false;             // read under a change stamp (else not kept)
  CNkDBDataSource::ChangeStamp stamp;
};

// The class's registry fields as LoadGeoClassFields reads them, from the connection's entry when
// it is still current, else read anew (and kept when a stamp can be read).
KeptFields CurrentClassFields(CNkDBDataSource* database, CNkDataset* dataset, int32_t geoClassId);

// Called after the caller's transaction committed when its only writes since `got` was read were
// `rows` rows of a class table: the entry is still current, so it moves to the new row count.
// The entry is left to fail its next check when more rows than that were written.
void KeepAfterOwnWrite(CNkDBDataSource* database, int32_t geoClassId, const KeptFields& got,
                       int64_t rows);
}  // namespace nkquery
