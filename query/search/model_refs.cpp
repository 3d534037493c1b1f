// Classes whose objects take their models from another class: their matching rows are recorded
// while the data source's classes are visited, and the model objects they name are listed once
// all classes are done, each with the referring row's field values.
#include "aliases/FieldAliases.h"
#include "collect/WhereKept.h"
#include "search/SearchRequest.h"

namespace nkquery {
void LookupModelRefs(SearchRequest& request, CollectCall& call, int32_t modelClassId,
                     int32_t classId) {
  CNkRef<CNkGeoClass> referring(call.dataset()->OpenGeoClassById(classId, true));
  if (!referring) return;
  const CNkFieldCollection* fields = call.FieldsOf(classId);
  CNkRef<CNkCursor> cursor;
  {
    WhereKept kept(request.filter);
    ReplaceFieldAliases(fields, request.filter);
    cursor = CNkRef<CNkCursor>(referring->QueryRows(&request.filter, true));
  }
  if (!cursor) return;
  std::vector<ModelRefRecord>& records = request.modelRefResults[modelClassId];
  while (CNkRef<CNkRow> taken{cursor->NextRow()}) {
    auto* row = nk_cast<CNkGeoRow>(taken.get());
    if (row == nullptr) continue;
    ModelRefRecord record{ReferringRowFilter(referring.get(), row),
                          CNkString(referring->ClassTypeName()), Json::object()};
    Json holder = Json::object();
    WriteRowFieldsJson(row, fields, classId, holder);
    if (auto values = holder.find("fields"); values != holder.end()) {
      record.fields = std::move(*values);
    }
    records.push_back(std::move(record));
  }
}

int BuildSearchResultItems(SearchRequest& request, CollectCall& call, int dataSourceIndex,
                           Json& objs) {
  int appended = 0;
  for (auto& [modelClassId, records] : request.modelRefResults) {
    // A model class that cannot be opened contributes nothing; the next one still does.
    CNkRef<CNkGeoClass> models(call.dataset()->OpenGeoClassById(modelClassId, true));
    if (!models) continue;
    const bool typed = models->ClassTypeName() != nullptr;
    int32_t remaining = request.maxItems;  // the limit holds per model class
    bool full = false;
    for (ModelRefRecord& record : records) {
      if (full) break;
      CNkRef<CNkCursor> cursor(models->QueryRows(&record.condition, true));
      if (!cursor) continue;
      while (CNkRef<CNkRow> taken{cursor->NextRow()}) {
        auto* row = nk_cast<CNkGeoRow>(taken.get());
        if (row == nullptr) continue;
        ObjectExtent extent;
        if (ExtentOfRow(call, models.get(), row, extent) != RowExtent::kMerged) continue;
        Json item = NewObjectItem();
        if (dataSourceIndex >= 0) {
          item["datasource"] = dataSourceIndex;
          item["geoClassId"] = modelClassId;
        }
        item["objId"] = row->GetObjId();
        if (row->GetName() != nullptr) item["name"] = U8(row->GetName());
        if (typed) item["TypeName"] = U8(record.typeName.c_str());
        if (!request.noExtent) item["extent"] = extent.ToJson();
        if (!request.noFields) item["fields"] = record.fields;
        item["tileId"] = row->GetTileId();
        objs.push_back(std::move(item));
        ++appended;
        if (--remaining <= 0) {
          full = true;
          break;
        }
      }
    }
  }
  return appended;
}

void ClearSearchCache(SearchRequest& request) {
  request.modelRefResults.clear();
}
}  // namespace nkquery
