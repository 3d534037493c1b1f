// The query by attribute and the extent query.
#include "collect/Collect.h"
#include "common/QueryErrors.h"
#include "nkquery/Queries.h"
#include "queries/QueryRequest.h"

namespace nkquery {
// Answers two queries that both begin with OpenQueryRequest and return either a result or an error
// text. The attribute query works on the queried class alone when the request names no owner, and
// otherwise hands both classes and the item limit to the model collection. The extent query uses
// only the queried class and no item limit.
char* QueryByAttr(const char* dataSource, const char* request, uint32_t* outLen) {
  QueryRequest q;
  Failure failure;
  if (!OpenQueryRequest(dataSource, request, q, failure)) return ErrorAnswer(failure, outLen);
  // Declared after q, so it is destroyed first, while q still holds the dataset it was given.
  CollectCall call(q.dataset.get());
  int32_t remaining = MaxItemsOf(q.request);
  if (!q.owner.geoClass) {
    return QueryResultAnswer(call, q.queried.geoClass.get(), q.filter, remaining, outLen);
  }
  std::optional<Json> answer =
      CollectObjectsWithModels(call, q.owner.geoClass.get(), q.filter, q.queried.geoClass.get(),
                               remaining, -1, false, false, failure);
  if (answer) return WriteAnswer(std::move(*answer), outLen);
  // No answer with code 0 means that nothing failed and nothing matched.
  if (failure.code != 0) return ErrorAnswer(failure, outLen);
  return ErrorAnswer(Fail(kErrNotFound, u"未发现指定数据"), outLen);
}

char* QueryGetExtent(const char* dataSource, const char* request, uint32_t* outLen) {
  QueryRequest q;
  Failure failure;
  if (!OpenQueryRequest(dataSource, request, q, failure)) return ErrorAnswer(failure, outLen);
  CollectCall call(q.dataset.get());
  CNkGeoClass* geoClass = q.queried.geoClass.get();
  // An error left from earlier use of the class would otherwise be reported below as the reason
  // for an empty result.
  geoClass->ClearError();
  Json answer = Json::object();
  if (!CollectObjectsExtent(call, geoClass, q.filter, answer)) {
    // A refused or stopped query answers its own reason rather than "nothing found".
    if (geoClass->GetErrorCode() != 0) return ErrorAnswer(FailureOf(geoClass), outLen);
    return ErrorAnswer(Fail(kErrNotFound, u"未查询到任何数据"), outLen);
  }
  return WriteAnswer(std::move(answer), outLen);
}
}  // namespace nkquery
