// The place-name search: the sources of the depot's "POIConfig.json" asked in a fixed order
// (map service, database, local JSON), the first one with places answering.
#include "depotfiles/QueryFolder.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/ErrorCodes.h"
#include "nkquery/Places.h"
#include "places/PlaceAnswer.h"
#include "places/PlaceSources.h"

namespace nkquery {
namespace {

// Answers a place-name query with a JSON text, for success and failure alike. QueryPOI checks the
// arguments, finds the query folder, loads the configuration and then lets the sources fill one
// shared list. An empty list is the signal to go on to the next source, so a source that fails
// does not end the search. Its error is kept in a handle and matters only if no places are found.
char* ErrorJson(int code, const NkWChar* text) {
  return NkErrorUtils::CreateErrorUTF8Json(code, text);
}

char* Success(PlaceList&& places) {
  nlohmann::ordered_json tree = {
      {"Error", {{"ErrorCode", 0}, {"DisplayText", "地名查询成功"}}},
      {"poi", std::move(places)},
  };
  // The object is allocated on the heap because JsonToUtf8Text is told to delete it.
  auto* answer = new CMyJsonObj();
  answer->Adopt(std::move(tree));
  return JsonToUtf8Text(answer, nullptr, true);
}

}  // namespace

char* QueryPOI(const char* queryJson, const char* depot, const char* folder,
               const PlaceSearchOptions& options) {
  if (depot == nullptr || folder == nullptr)
    return ErrorJson(nkframe::kErrNullArgument, u"参数为NULL");
  CMyJsonObj request;
  if (queryJson == nullptr || !request.LoadUTF8(queryJson))
    return ErrorJson(nkframe::kErrBadContent, u"无效的查询json");
  CMyJsonValue* poi = request.Value(u"poi");
  if (poi == nullptr || !poi->IsStr())
    return ErrorJson(nkframe::kErrBadContent, u"未定义查询字段poi");
  const CNkString text = poi->ValueStr();

  const NkWChar* depotPath = ResolveAnsiDepot(depot);
  if (depotPath == nullptr) return ErrorJson(nkframe::kErrBadContent, u"指定仓库路径为空");
  // A folder that would leave the depot names no configuration.
  const auto queryFolder = QueryFolderOf(depotPath, NkStringUtils::FromAnsi(folder));
  if (!queryFolder) return ErrorJson(nkframe::kErrNullArgument, u"文件不存在：POIConfig.json");

  CPOIQueryConfig config;
  // The two strings are joined without a separator, so the query folder has to end with one
  // already.
  const uint32_t mask = config.Load((*queryFolder + u"POIConfig.json").c_str());
  if (mask == 0) return ErrorJson(nkframe::kErrNullArgument, config.GetErrorText(-1).c_str());

  PlaceList places = PlaceList::array();
  // Indexed by source type, 0 to 2, which is also the order of asking.
  CNkErrorHandle failures[3];
  if ((mask & kMaskArcGis) != 0)
    QueryPoiArcGis(*config.First(kPoiArcGis), text.c_str(), config.DefaultHeight(), places,
                   failures[kPoiArcGis].Out(), options.http);
  if ((mask & kMaskDatabase) != 0 && places.empty())
    QueryPoiDatabase(*config.First(kPoiDatabase), text.c_str(), config.DefaultHeight(),
                     *queryFolder, places, failures[kPoiDatabase].Out());
  if ((mask & kMaskLocalJson) != 0 && places.empty())
    QueryPoiLocalJson(*config.First(kPoiLocalJson), text.c_str(), config.DefaultHeight(),
                      *queryFolder, places, failures[kPoiLocalJson].Out());

  if (!places.empty()) return Success(std::move(places));
  // The earliest failure wins. If the map service fails and the database finds nothing, the map
  // service's error is the answer; an empty "poi" list is returned only when no source left an
  // error.
  for (const CNkErrorHandle& failure : failures)
    if (failure.Get() != 0) return NkErrorUtils::CreateErrorUTF8JsonByHandle(failure.Get());
  return Success(std::move(places));
}

}  // namespace nkquery
