// Finding the owner class of a class.
#include "fields/OwnerClass.h"

namespace nkquery {
namespace {
constexpr int kRowsScanned = 100;
constexpr int kOwnerRoom = 256;

bool HasObjRefColumn(CNkTable* dataClassTable) {
  CNkRef<CNkFieldCollection> columns(dataClassTable->GetFields());
  return columns && columns->FindField(u"OBJREF") >= 0;
}

// The owner class type read from the OWNER values of the class's own table.
CNkString OwnerTypeFromRows(CNkGeoClass* geoClass) {
  CNkRef<CNkDBDataSource> database(geoClass->GetDataSource());
  CNkRef<CNkTable> table(database->OpenTable(geoClass->TableName()));
  if (!table) return {};
  CNkQueryFilter filter;
  filter.SetQueryFields(u"OWNER");
  CNkRef<CNkCursor> cursor(table->QueryRows(&filter));
  if (!cursor) return {};
  int rows = 0;
  for (; rows < kRowsScanned; ++rows) {
    CNkRef<CNkRow> row(cursor->NextRow());
    if (!row) break;
    // The buffer is zeroed for every row, so a read that writes nothing leaves an empty text
    // without a dot and the scan goes on.
    NkWChar owner[kOwnerRoom] = {0};
    row->GetValue(0, owner, kOwnerRoom);
    const CNkString value(owner);
    const int dot = value.Find(u'.');
    // An OWNER of "ROAD.15" gives "ROAD". A value that starts with the dot gives an empty type,
    // which the caller takes as no owner.
    if (dot >= 0) return value.Left(dot);
  }
  // Rows were read but none had a dot: the class has no owner. The fixed owners below are for
  // tables that yielded no row at all.
  if (rows > 0) return {};
  const CNkString type(geoClass->ClassType());
  if (type.Compare(u"ROADMODEL") == 0) return CNkString(u"ROAD");
  if (type.Compare(u"INTERMODEL") == 0) return CNkString(u"INTERSECTION");
  return {};
}
}  // namespace

CNkRef<CNkGeoClass> FindOwnerGeoClass(CNkDataset* dataset, CNkGeoClass* geoClass) {
  CNkRef<CNkTable> dataClassTable(dataset->GetDataClassTable());
  if (!dataClassTable) return {};
  if (HasObjRefColumn(dataClassTable.get())) {
    const int32_t ownerId = geoClass->ObjRefClassId();
    // Once the column exists it alone decides; an unset reference does not fall back to scanning
    // the rows.
    if (ownerId == -1) return {};
    return NkTake(dataset->OpenGeoClassById(ownerId, false));
  }
  const CNkString ownerType = OwnerTypeFromRows(geoClass);
  if (ownerType.IsEmpty()) return {};
  return NkTake(dataset->OpenGeoClassByType(ownerType.c_str(), false));
}
}  // namespace nkquery
