// The search over every named data source, in request order, into one list of objects.
#include "nkquery/Search.h"
#include "search/SearchRequest.h"

namespace nkquery {
namespace {
constexpr int kErrNoDataSource = 13;
}  // namespace

char* RunSearch(SearchRequest& request) {
  if (request.dataSources.empty()) {
    return ErrorAnswer(Fail(kErrNoDataSource, u"缺少有效的数据源"), nullptr);
  }
  Json answer = Json::object();
  // Room for the three members: adding one to a full object would copy "objs" whole.
  answer.get_ref<Json::object_t&>().reserve(3);
  answer["objs"] = Json::array();
  bool kept = false;
  Failure first;
  for (const CNkString& name : request.dataSources) {
    Failure failure;
    if (!SearchDataSource(request, name, answer, failure) && !kept) {
      first = std::move(failure);
      kept = true;
    }
  }
  if (!answer.contains("datasources") && kept) return ErrorAnswer(first, nullptr);
  answer["Error"] = ErrorCodeZero();
  return WriteAnswer(std::move(answer), nullptr);
}

char* QuerySearch(const char* requestUtf8) {
  SearchRequest request;
  Failure failure;
  if (!ParseSearchRequest(request, requestUtf8, failure)) return ErrorAnswer(failure, nullptr);
  return RunSearch(request);
}
}  // namespace nkquery
