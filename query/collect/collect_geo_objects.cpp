// Object lists of one class, and the extents of the objects of one class.
#include "aliases/FieldAliases.h"
#include "collect/Collect.h"
#include "collect/WhereKept.h"

namespace nkquery {
namespace {
Json NameOf(const CNkGeoRow* row) {
  return U8(row->GetName());
}
}  // namespace

bool CursorFailed(const CNkCursor* cursor, CNkGeoClass* geoClass) {
  if (cursor->GetErrorCode() == 0) return false;
  geoClass->SetError(cursor->GetErrorCode(), cursor->GetErrorMsg());
  return true;
}

bool CollectGeoObjects(CollectCall& call, CNkGeoClass* geoClass, CNkQueryFilter& filter,
                       int32_t& remaining, Json& answer, int dataSourceIndex, bool noFields,
                       bool noExtent) {
  const CNkFieldCollection* fields = call.FieldsOf(geoClass->ClassId());
  WriteFieldsJson(!noFields, fields, answer);
  if (!noFields && fields == nullptr) return false;
  CNkRef<CNkCursor> cursor;
  {
    WhereKept kept(filter);
    // Aliases are replaced also when no field values are written: a search's condition always
    // names fields by alias, and left in place they fail the query.
    ReplaceFieldAliases(fields, filter);
    cursor = CNkRef<CNkCursor>(geoClass->QueryRows(&filter, true));
  }
  if (!cursor) return false;
  Json items = Json::array();
  int32_t left = remaining;
  const Json typeName =
      geoClass->ClassTypeName() != nullptr ? Json(U8(geoClass->ClassTypeName())) : Json();
  while (CNkRef<CNkRow> taken{cursor->NextRow()}) {
    auto* row = nk_cast<CNkGeoRow>(taken.get());
    if (row == nullptr) return false;
    ObjectExtent extent;
    const RowExtent got = ExtentOfRow(call, geoClass, row, extent);
    if (got == RowExtent::kNoSource) return false;
    if (got == RowExtent::kNothingMerged) continue;
    Json item = NewObjectItem();
    if (dataSourceIndex >= 0) {
      item["datasource"] = dataSourceIndex;
      item["geoClassId"] = geoClass->ClassId();
    }
    item["objId"] = row->GetObjId();
    if (row->GetName() != nullptr) item["name"] = NameOf(row);
    if (!typeName.is_null()) item["TypeName"] = typeName;
    if (!noExtent) item["extent"] = extent.ToJson();
    if (!noFields) WriteRowFieldsJson(row, fields, geoClass->ClassId(), item);
    item["tileId"] = row->GetTileId();
    items.push_back(std::move(item));
    if (--left <= 0) break;
  }
  if (CursorFailed(cursor.get(), geoClass)) return false;
  if (!items.empty()) answer["objs"] = std::move(items);
  remaining = left;
  return true;
}

bool CollectObjectsExtent(CollectCall& call, CNkGeoClass* geoClass, CNkQueryFilter& filter,
                          Json& answer) {
  CNkRef<CNkCursor> cursor(geoClass->QueryRows(&filter, true));
  if (!cursor) {
    answer["Error"]["ErrorCode"] = 8;
    answer["Error"]["DisplayText"] = "数据为空";
    return false;
  }
  Json items = Json::array();
  while (CNkRef<CNkRow> taken{cursor->NextRow()}) {
    auto* row = nk_cast<CNkGeoRow>(taken.get());
    if (row == nullptr) continue;
    ObjectExtent extent;
    if (ExtentOfRow(call, geoClass, row, extent) != RowExtent::kMerged) continue;
    Json item = NewObjectItem();
    item["objId"] = row->GetObjId();
    if (row->GetName() != nullptr) item["name"] = NameOf(row);
    item["extent"] = extent.ToJson();
    items.push_back(std::move(item));
  }
  if (CursorFailed(cursor.get(), geoClass)) return false;
  if (!items.empty()) {
    Json& objs = answer["objs"];
    if (!objs.is_array()) objs = Json::array();
    for (auto& item : items) objs.push_back(std::move(item));
  }
  answer["Error"]["ErrorCode"] = 0;
  return true;
}
}  // namespace nkquery
