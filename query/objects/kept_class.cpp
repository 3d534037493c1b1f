// The per-connection entries of opened classes. They live on the pooled connection, not on its
// data source: an opened class holds the data source, which must not hold it back.
#include <map>
#include <mutex>

#include "objects/KeptClass.h"

namespace nkquery {
namespace {
constexpr const char* kKey = "nkquery.classes";

struct KeptClass {
  OpenedClass opened;
  uint32_t version = 0;
};

// The connection may be carried to another thread (a handle), so the map has its own lock.
class ClassEntries : public CNkObject {
  NK_DECLARE_CLASS(ClassEntries)
 public:
  std::mutex mutex;
  std::map<int32_t, KeptClass> byClass;
};
NK_IMPLEMENT_CLASS(ClassEntries, CNkObject)

ClassEntries* EntriesOf(CNkThreadDBDataSource* connection, bool make) {
  auto* entries = nk_cast<ClassEntries>(connection->KeptObject(kKey));
  if (entries != nullptr || !make) return entries;
  CNkRef<ClassEntries> made(new ClassEntries());
  connection->KeepObject(kKey, made.get());
  return made.get();
}
}  // namespace

bool CurrentOpenedClass(CNkThreadDBDataSource* connection, int32_t geoClassId,
                        const KeptFields& fields, OpenedClass& out, Failure& failure) {
  ClassEntries* entries = EntriesOf(connection, fields.stamped);
  if (fields.stamped) {
    std::lock_guard lock(entries->mutex);
    const auto at = entries->byClass.find(geoClassId);
    if (at != entries->byClass.end() && at->second.version == fields.version) {
      out.set.reset(at->second.opened.set.share());
      out.geoClass.reset(at->second.opened.geoClass.share());
      return true;
    }
  }
  if (!OpenGeoObjectById(connection, geoClassId, out, failure)) return false;
  if (fields.stamped) {
    std::lock_guard lock(entries->mutex);
    KeptClass& entry = entries->byClass[geoClassId];
    entry.opened.set.reset(out.set.share());
    entry.opened.geoClass.reset(out.geoClass.share());
    entry.version = fields.version;
  }
  return true;
}

void MoveKeptClass(CNkThreadDBDataSource* connection, int32_t geoClassId, uint32_t from,
                   uint32_t to) {
  ClassEntries* entries = EntriesOf(connection, false);
  if (entries == nullptr) return;
  std::lock_guard lock(entries->mutex);
  const auto at = entries->byClass.find(geoClassId);
  if (at != entries->byClass.end() && at->second.version == from) at->second.version = to;
}
}  // namespace nkquery
