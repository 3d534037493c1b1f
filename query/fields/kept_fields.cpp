// The per-connection entries of the registry fields: one map kept with the connection, of class
// id to the fields and the data version they were read at.
#include "common/KeptByVersion.h"
#include "fields/FieldRegistry.h"
#include "fields/KeptFields.h"

namespace nkquery {
namespace {
constexpr const char* kKey = "nkquery.fields";
using FieldEntries = KeptByVersion<CNkRef<CNkFieldCollection>>;
}  // namespace

KeptFields CurrentClassFields(CNkDBDataSource* database, CNkDataset* dataset, int32_t geoClassId) {
  KeptFields got;
  got.stamped = database->TransactionDataVersion(got.version);
  FieldEntries* entries = FieldEntries::Of(database, kKey, got.stamped);
  if (got.stamped &&
      entries->Find(geoClassId, got.version, [&](const CNkRef<CNkFieldCollection>& fields) {
        got.fields.reset(fields.share());
      })) {
    return got;
  }
  got.fields = LoadGeoClassFields(dataset, geoClassId);
  if (got.stamped) {
    entries->Put(geoClassId, got.version, CNkRef<CNkFieldCollection>(got.fields.share()));
  }
  return got;
}

std::optional<uint32_t> KeepAfterOwnWrite(CNkDBDataSource* database, int32_t geoClassId,
                                          const KeptFields& got, int64_t rows) {
  if (!got.stamped) return std::nullopt;
  FieldEntries* entries = FieldEntries::Of(database, kKey, false);
  uint32_t after = 0;
  int64_t written = 0;
  if (entries == nullptr || !database->LastCommit(after, written) || written != rows ||
      !entries->Move(geoClassId, got.version, after)) {
    return std::nullopt;
  }
  return after;
}
}  // namespace nkquery
