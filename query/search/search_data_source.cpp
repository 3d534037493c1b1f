// One data source of a search: the classes that carry the condition's aliases, each collected
// directly, through its owned component tables, or through the class that holds its models.
#include "aliases/ClassesByAlias.h"
#include "common/Connection.h"
#include "search/SearchRequest.h"

namespace nkquery {
namespace {
// OBJID → MODELREF of the data-class table; a later row of one OBJID wins.
std::map<int32_t, int32_t> ModelReferences(CNkDataset* dataset) {
  std::map<int32_t, int32_t> refs;
  CNkRef<CNkTable> classes(dataset->GetDataClassTable());
  if (!classes) return refs;
  CNkQueryFilter filter(u"MODELREF is not null");
  filter.SetQueryFields(u"OBJID,MODELREF");
  CNkRef<CNkCursor> cursor(classes->QueryRows(&filter, true));
  if (!cursor) return refs;
  while (CNkRef<CNkRow> row{cursor->NextRow()}) {
    int32_t id = 0, modelRef = 0;
    if (row->GetValue(0, &id) && row->GetValue(1, &modelRef)) refs[id] = modelRef;
  }
  return refs;
}

size_t ItemCount(const Json& answer) {
  const auto at = answer.find("objs");
  return at != answer.end() && at->is_array() ? at->size() : 0;
}
}  // namespace

bool SearchDataSource(SearchRequest& request, const CNkString& name, Json& answer,
                      Failure& failure) {
  CNkString connected = name;
  connected.Replace(u'/', u'\\');
  CNkRef<CNkThreadDBDataSource> connection = TakeConnection(connected.ToAnsi().c_str(), failure);
  if (!connection) return false;
  connection->Active();
  CNkRef<CNkDataset> dataset = OpenDatasetOf(connection.get(), failure);
  if (!dataset) return false;
  CollectCall call(dataset.get());  // the data source's own class entries
  if (!FindGeoClassesByAlias(call, request.filter.GetWhereClause(), failure)) return false;
  const auto listed = answer.find("datasources");
  const bool hadList = listed != answer.end() && listed->is_array();
  const int dataSourceIndex = hadList ? static_cast<int>(listed->size()) : 0;
  Json& objs = answer["objs"];
  if (!objs.is_array()) return false;
  const size_t before = objs.size();
  const std::map<int32_t, int32_t> modelRefs = ModelReferences(dataset.get());
  const std::vector<int32_t> classIds = call.ClassIds();
  if (!LoadFieldDefsByClass(call, failure)) return false;
  for (int32_t c : classIds) {
    Json classAnswer = Json::object();
    const auto ref = modelRefs.find(c);
    if (ref == modelRefs.end()) {
      CNkRef<CNkGeoClass> geoClass(dataset->OpenGeoClassById(c, true));
      if (!geoClass) continue;
      int32_t remaining = request.maxItems;
      if (!CollectGeoObjects(call, geoClass.get(), request.filter, remaining, classAnswer,
                             dataSourceIndex, request.noFields, request.noExtent)) {
        SearchOwnerTables(request, call, geoClass.get(), classAnswer, dataSourceIndex);
      }
    } else {
      LookupModelRefs(request, call, ref->second, c);
    }
    if (auto items = classAnswer.find("objs"); items != classAnswer.end() && items->is_array()) {
      for (auto& item : *items) objs.push_back(std::move(item));
    }
  }
  BuildSearchResultItems(request, call, dataSourceIndex, objs);
  ClearSearchCache(request);
  // Listed by what it added, not by a step's count: a source whose items all came through model
  // references is listed, and one that added nothing leaves its place to the next.
  if (!hadList) {
    answer["datasources"] = Json::array({U8(name.c_str())});
  } else if (ItemCount(answer) > before) {
    answer["datasources"].push_back(U8(name.c_str()));
  }
  return true;
}
}  // namespace nkquery
