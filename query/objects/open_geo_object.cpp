// The class opener and the object lookups.
#include "common/Connection.h"
#include "common/QueryErrors.h"
#include "nkcore/dataset.h"
#include "objects/GeoObject.h"

namespace nkquery {

// Takes one of two routes: when the connection already knows the set id of the class, the class is
// opened through that set's tileset table; otherwise the dataset opens it and reports the set
// alongside. On failure out.set may already be filled while out.geoClass is empty, so out counts
// only after true.
bool OpenGeoObjectById(CNkThreadDBDataSource* connection, int32_t geoClassId, OpenedClass& out,
                       Failure& failure) {
  CNkRef<CNkDBDataSource> database(connection->DS());
  CNkRef<CNkDataset> dataset(database->OpenDataset());
  if (!dataset) {
    failure = FailureOf(database.get());
    return false;
  }
  uint32_t setId = 0;
  if (connection->FindSOTIdFromBuffer(geoClassId, &setId)) {
    out.set = NkTake(connection->FindSOTFromBuffer(setId));
    if (!out.set) {
      out.set = NkTake(dataset->OpenSetOfTilesetById(setId));
      if (!out.set) {
        failure = FailureOf(dataset.get());
        return false;
      }
      // Reached only for a set that the buffer did not hold, so a set found there is not added a
      // second time.
      connection->Add2SOTBuffer(out.set.get());
    }
    CNkRef<CNkTilesetTable> tiles(out.set->TilesetTable());
    if (tiles) out.geoClass = NkTake(tiles->OpenGeoClassById(geoClassId, true));
    if (!out.geoClass) {
      // Without a tileset table it is the set that failed, so the error is read from the set; with
      // one, the table's own error tells why the class did not open.
      failure = tiles ? FailureOf(tiles.get()) : FailureOf(out.set.get());
      return false;
    }
    return true;
  }
  CNkSetOfTileset* set = nullptr;
  out.geoClass = NkTake(dataset->OpenGeoClassById(geoClassId, &set, true));
  // Taken over before the class is tested, so the set's reference has an owner on the failure path
  // too.
  out.set = NkTake(set);
  if (!out.geoClass) {
    failure = FailureOf(dataset.get());
    return false;
  }
  // Only the pair of ids is noted here, which sends later calls for this class down the first
  // route. A class without a set notes nothing and comes through the dataset each time.
  if (out.set) connection->Add2SOTIdBuffer(geoClassId, out.set->GetId());
  return true;
}

bool OpenClassOfCall(const char* dataSource, int32_t geoClassId, ClassOfCall& out,
                     Failure& failure) {
  out.connection = TakeConnection(dataSource, failure);
  // An empty connection ends the expression before the opener runs, leaving the failure that
  // TakeConnection was handed.
  return out.connection && OpenGeoObjectById(out.connection.get(), geoClassId, out.opened, failure);
}

CNkRef<CNkGeoRow> FindObjectRow(CNkGeoClass* geoClass, int32_t objId, Failure& failure) {
  CNkRef<CNkGeoRow> row(geoClass->GetGeoRow(objId));
  if (!row) failure = Fail(kErrNotFound, u"指定对象不存在");
  return row;
}

CNkRef<CNkGeoRow> ObjectRowToWrite(CNkGeoClass* geoClass, int32_t objId, Failure& failure) {
  // The rows of a geo class's table are geo rows.
  CNkRef<CNkGeoRow> row(
      objId < 0 ? nullptr
                : static_cast<CNkGeoRow*>(geoClass->RowOfId(static_cast<uint32_t>(objId))));
  if (!row) failure = Fail(kErrNotFound, u"指定对象不存在");
  return row;
}

bool ObjectExists(CNkGeoClass* geoClass, int32_t objId) {
  // The sign is tested before the cast, since -1 would otherwise turn into the row id 4294967295.
  return objId >= 0 && geoClass->HasRow(static_cast<uint32_t>(objId));
}

CNkRef<CNkGeoRow> FirstObjectNamed(CNkGeoClass* geoClass, const NkWChar* name) {
  CNkQueryFilter filter(u"NAME = ?");
  // Bound as a value rather than written into the condition, so quotes in the name need no
  // doubling.
  filter.Bindings().Text(name);
  CNkRef<CNkCursor> cursor(geoClass->QueryRows(&filter));
  if (!cursor) return {};
  CNkRef<CNkRow> row(cursor->NextRow());
  CNkGeoRow* geo = nk_cast<CNkGeoRow>(row.get());
  // The cast only tests the row's type; share() gives the result a reference of its own, because
  // row releases its reference on return.
  return CNkRef<CNkGeoRow>(geo ? static_cast<CNkGeoRow*>(row.share()) : nullptr);
}
}  // namespace nkquery
