// The per-connection entries of the registry fields: one object kept with the connection, a map of
// class id to the fields and the data version they were read at.
#include <map>
#include <mutex>

#include "fields/FieldRegistry.h"
#include "fields/KeptFields.h"

namespace nkquery {
namespace {
constexpr const char* kKey = "nkquery.fields";

// The connection may be carried to another thread (a handle), so the map has its own lock.
class FieldEntries : public CNkObject {
  NK_DECLARE_CLASS(FieldEntries)
 public:
  std::mutex mutex;
  std::map<int32_t, KeptFields> byClass;
};
NK_IMPLEMENT_CLASS(FieldEntries, CNkObject)

FieldEntries* EntriesOf(CNkDBDataSource* database, bool make) {
  auto* entries = nk_cast<FieldEntries>(database->KeptObject(kKey));
  if (entries != nullptr || !make) return entries;
  CNkRef<FieldEntries> made(new FieldEntries());
  database->KeepObject(kKey, made.get());
  return made.get();
}
}  // namespace

KeptFields CurrentClassFields(CNkDBDataSource* database, CNkDataset* dataset, int32_t geoClassId) {
  KeptFields got;
  got.stamped = database->TransactionDataVersion(got.version);
  FieldEntries* entries = EntriesOf(database, got.stamped);
  if (got.stamped) {
    std::lock_guard lock(entries->mutex);
    const auto at = entries->byClass.find(geoClassId);
    if (at != entries->byClass.end() && at->second.version == got.version) {
      got.fields.reset(at->second.fields.share());
      return got;
    }
  }
  got.fields = LoadGeoClassFields(dataset, geoClassId);
  if (got.stamped) {
    std::lock_guard lock(entries->mutex);
    KeptFields& entry = entries->byClass[geoClassId];
    entry.fields.reset(got.fields.share());
    entry.stamped = true;
    entry.version = got.version;
  }
  return got;
}

std::optional<uint32_t> KeepAfterOwnWrite(CNkDBDataSource* database, int32_t geoClassId,
                                          const KeptFields& got, int64_t rows) {
  if (!got.stamped) return std::nullopt;
  FieldEntries* entries = EntriesOf(database, false);
  uint32_t after = 0;
  int64_t written = 0;
  if (entries == nullptr || !database->LastCommit(after, written) || written != rows) {
    return std::nullopt;
  }
  std::lock_guard lock(entries->mutex);
  const auto at = entries->byClass.find(geoClassId);
  if (at == entries->byClass.end() || at->second.version != got.version) return std::nullopt;
  at->second.version = after;
  return after;
}
}  // namespace nkquery
