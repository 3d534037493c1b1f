// The search over every named data source, in request order, into one list of objects. Each
// source's items are written out as text once the source is done and freed at once, so the
// answer never holds every item as a tree and the next source reuses the memory while it is
// warm.
#include <cstring>
#include <string>

#include "nkfcu/NkExports.h"
#include "nkfcu/NkJson.h"
#include "nkquery/Search.h"
#include "search/SearchRequest.h"

namespace nkquery {
namespace {
constexpr int kErrNoDataSource = 13;

void WriteItems(Json& objs, std::string& text) {
  for (const Json& item : objs) {
    if (!text.empty()) text += ',';
    NkWriteJson(item, text);
  }
  objs.clear();
}

char* AnswerText(const std::string& items, const Json& answer) {
  std::string text = "{\"objs\":[";
  text += items;
  text += ']';
  if (const auto listed = answer.find("datasources"); listed != answer.end()) {
    text += ",\"datasources\":";
    NkWriteJson(*listed, text);
  }
  text += ",\"Error\":{\"ErrorCode\":0}}";
  char* out = static_cast<char*>(NkAnswerAlloc(text.size() + 1));
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}
}  // namespace

char* RunSearch(SearchRequest& request) {
  if (request.dataSources.empty()) {
    return ErrorAnswer(Fail(kErrNoDataSource, u"缺少有效的数据源"), nullptr);
  }
  Json answer = Json::object();
  // Room for "datasources" too: adding it to a full object would copy "objs" whole.
  answer.get_ref<Json::object_t&>().reserve(2);
  answer["objs"] = Json::array();
  std::string items;
  bool kept = false;
  Failure first;
  for (const CNkString& name : request.dataSources) {
    Failure failure;
    if (!SearchDataSource(request, name, answer, failure) && !kept) {
      first = std::move(failure);
      kept = true;
    }
    WriteItems(answer["objs"], items);
  }
  if (!answer.contains("datasources") && kept) return ErrorAnswer(first, nullptr);
  return AnswerText(items, answer);
}

char* QuerySearch(const char* requestUtf8) {
  SearchRequest request;
  Failure failure;
  if (!ParseSearchRequest(request, requestUtf8, failure)) return ErrorAnswer(failure, nullptr);
  return RunSearch(request);
}
}  // namespace nkquery
