// The registry fields of a class kept with a pooled connection between calls, for the answer that
// reads them on every call (the attribute update). An entry serves only inside a transaction that
// has written nothing yet, while the file's data version stays where the entry was read: every
// commit to the file moves it (this connection's, another connection's, another process's), so an
// alteration shows at once and a rolled-back one never reached the entry.
#pragma once
#include <cstdint>
#include <optional>

#include "nkcore/dataset.h"
#include "nkcore/dbdatasource.h"
#include "nkcore/table.h"
#include "nkfcu/NkRef.h"

namespace nkquery {
struct KeptFields {
  CNkRef<CNkFieldCollection> fields;  // NULL when the class has none; shared: read it only
  bool stamped = false;               // read under a data version (else not kept)
  uint32_t version = 0;
};

// The class's registry fields as LoadGeoClassFields reads them, from the connection's entry when
// it is still current, else read anew (and kept when a data version can be read).
KeptFields CurrentClassFields(CNkDBDataSource* database, CNkDataset* dataset, int32_t geoClassId);

// Called after the caller's transaction committed, when it meant to write `rows` rows of a class
// table and nothing else: if that is all the commit wrote, the entry is still current and moves to
// the version the commit left (returned, for what else is kept beside it); else it is left to fail
// its next check (nullopt).
std::optional<uint32_t> KeepAfterOwnWrite(CNkDBDataSource* database, int32_t geoClassId,
                                          const KeptFields& got, int64_t rows);
}  // namespace nkquery
