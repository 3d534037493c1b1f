// The owners among a class's objects found through its sibling component tables: the classes that
// share its owner class id and whose objects name an object of this class in OWNER.
#include "search/SearchRequest.h"

namespace nkquery {
namespace {
constexpr int kTextRoom = 256;
constexpr int kOwnerRowsLooked = 100;

// The class type that the first usable OWNER value of the table names ("TYPE.name"), or empty.
CNkString OwnerPrefixOf(CNkTable* table) {
  CNkQueryFilter filter;
  filter.SetQueryFields(u"OWNER");
  CNkRef<CNkCursor> cursor(table->QueryRows(&filter, true));
  if (!cursor) return {};
  for (int n = 0; n < kOwnerRowsLooked; ++n) {
    CNkRef<CNkRow> row(cursor->NextRow());
    if (!row) break;
    NkWChar owner[kTextRoom] = {0};
    if (!row->GetValue(0, owner, kTextRoom) || owner[0] == 0) continue;
    const CNkString text(owner);
    const int dot = text.Find(u'.');
    if (dot > 0) return text.Left(dot);
  }
  return {};
}

bool AnswersSuccess(const Json& answer) {
  if (!answer.contains("Error") || !answer.at("Error").is_object()) return false;
  const Json& error = answer.at("Error");
  if (!error.contains("ErrorCode")) return false;
  const Json& code = error.at("ErrorCode");
  return code.is_number_integer() && code.get<int64_t>() == 0;
}
}  // namespace

bool SearchOwnerTables(SearchRequest& request, CollectCall& call, CNkGeoClass* geoClass,
                       Json& classAnswer, int dataSourceIndex) {
  CNkRef<CNkTable> classes(call.dataset()->GetDataClassTable());
  if (!classes) return true;
  CNkQueryFilter siblings(u"OWNER=? AND (OBJREF is NULL) AND (MODELREF is NULL)");
  siblings.Bindings().Int(geoClass->OwnerClassId());
  siblings.SetQueryFields(u"TABLENAME,TYPE");
  CNkRef<CNkCursor> cursor(classes->QueryRows(&siblings, true));
  if (!cursor) return true;
  CNkRef<CNkDBDataSource> database(geoClass->GetDataSource());
  while (CNkRef<CNkRow> row{cursor->NextRow()}) {
    NkWChar tableName[kTextRoom] = {0}, type[kTextRoom] = {0};
    if (!row->GetValue(0, tableName, kTextRoom)) continue;
    if (CNkString(tableName).CompareNoCase(geoClass->TableName()) == 0) continue;
    CNkString prefix;
    if (CNkRef<CNkTable> table{database->OpenTable(tableName)}) prefix = OwnerPrefixOf(table.get());
    if (prefix.IsEmpty() || prefix.CompareNoCase(geoClass->ClassType()) != 0) continue;
    if (!row->GetValue(1, type, kTextRoom)) continue;
    CNkRef<CNkGeoClass> component(call.dataset()->OpenGeoClassByType(type, true));
    if (!component) continue;
    // The owner's aliases are replaced with its whole field list inside the collector, and the
    // filter comes back as it was.
    int32_t remaining = request.maxItems;
    Failure failure;
    std::optional<Json> found =
        CollectObjectsWithModels(call, geoClass, request.filter, component.get(), remaining,
                                 dataSourceIndex, request.noFields, request.noExtent, failure);
    if (!found) continue;
    if (!AnswersSuccess(*found)) continue;
    if (!found->contains("objs")) continue;
    Json& items = found->at("objs");
    if (!items.is_array() || items.empty()) continue;
    Json& objs = classAnswer["objs"];
    if (!objs.is_array()) objs = Json::array();
    for (auto& item : items) objs.push_back(std::move(item));
  }
  return true;
}
}  // namespace nkquery
