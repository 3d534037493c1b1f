// The per-connection entries of opened classes. They live on the pooled connection, not on its
// data source: an opened class holds the data source, which must not hold it back.
#include "common/KeptByVersion.h"
#include "objects/KeptClass.h"

namespace nkquery {
namespace {
constexpr const char* kKey = "nkquery.classes";
using ClassEntries = KeptByVersion<OpenedClass>;
}  // namespace

bool CurrentOpenedClass(CNkThreadDBDataSource* connection, int32_t geoClassId,
                        const KeptFields& fields, OpenedClass& out, Failure& failure) {
  ClassEntries* entries = ClassEntries::Of(connection, kKey, fields.stamped);
  if (fields.stamped && entries->Find(geoClassId, fields.version, [&](const OpenedClass& kept) {
        out.set.reset(kept.set.share());
        out.geoClass.reset(kept.geoClass.share());
      })) {
    return true;
  }
  if (!OpenGeoObjectById(connection, geoClassId, out, failure)) return false;
  if (fields.stamped) {
    OpenedClass kept;
    kept.set.reset(out.set.share());
    kept.geoClass.reset(out.geoClass.share());
    entries->Put(geoClassId, fields.version, std::move(kept));
  }
  return true;
}

void MoveKeptClass(CNkThreadDBDataSource* connection, int32_t geoClassId, uint32_t from,
                   uint32_t to) {
  if (ClassEntries* entries = ClassEntries::Of(connection, kKey, false)) {
    entries->Move(geoClassId, from, to);
  }
}
}  // namespace nkquery
