// GET /query/search (see QueryEndpoints.h). The library lists the data sources by the names it
// was given; the host hands out aliases only, so the list is mapped back before it leaves.
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "FormFields.h"
#include "LibraryJson.h"
#include "QueryEndpoints.h"
#include "ResponseForms.h"
#include "norka/NorkaTileset.h"

namespace nkhost {
namespace {

using Json = nlohmann::ordered_json;

struct Searched {
  std::string alias;
  std::string dataSource;
};

// The aliases of a comma-separated list, each once; false for one the host does not serve.
bool NamedSources(const HostContext& context, std::string_view list, std::vector<Searched>& out) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    const std::string alias(list.substr(start, end - start));
    const auto source = context.sources.find(alias);
    if (source == context.sources.end()) return false;
    bool seen = false;
    for (const Searched& s : out) seen = seen || s.dataSource == source->second;
    if (!seen) out.push_back({alias, source->second});
    start = end + 1;
  }
  return !out.empty();
}

// What an answer over two sources may show: a refusal before a grant (one that a login may help
// with first), and a JWT's grant before an open one (it keeps the answer out of shared caches).
Access Stricter(Access a, Access b) {
  if (a == Access::NoCredentials || b == Access::NoCredentials) return Access::NoCredentials;
  return a == Access::Denied || b == Access::Denied ? Access::Denied
                                                    : (a == Access::Granted ? a : b);
}

}  // namespace

HttpResponse AnswerSearch(const HostContext& context, const HttpRequest& request) {
  if (request.path != "/query/search") return Plain(404, "not found\n");
  std::string where, list, maxText;
  if (!FormField(request.query, "where", where) || !IsConditionText(where))
    return Plain(400, "where must be a condition of 1 to 4096 bytes without control characters\n");
  int32_t max = 20;
  if (FormField(request.query, "max", maxText) &&
      (!ParseInt32(maxText, max) || max < 1 || max > 200))
    return Plain(400, "max must be 1 to 200\n");

  std::vector<Searched> searched;
  Access access = Access::Open;
  if (FormField(request.query, "sources", list)) {
    if (!NamedSources(context, list, searched))
      return Plain(404, "sources must name sources of this host, separated by commas\n");
    for (const Searched& s : searched) {
      const Access one = ReadAccess(request, s.dataSource);
      if (one == Access::NoCredentials || one == Access::Denied) return RefusalAnswer(one);
      access = Stricter(access, one);
    }
  } else {
    // Every source the caller may read; refused only when that is none.
    Access refused = Access::Denied;
    bool anyRefused = false;
    for (const auto& [alias, dataSource] : context.sources) {
      bool seen = false;
      for (const Searched& s : searched) seen = seen || s.dataSource == dataSource;
      if (seen) continue;
      const Access one = ReadAccess(request, dataSource);
      if (one == Access::NoCredentials || one == Access::Denied) {
        refused = anyRefused ? Stricter(refused, one) : one;
        anyRefused = true;
        continue;
      }
      access = Stricter(access, one);
      searched.push_back({alias, dataSource});
    }
    if (searched.empty()) return RefusalAnswer(refused);
  }

  Json body = {{"datasources", Json::array()}, {"where", where}, {"retMaxItem", max}};
  for (const Searched& s : searched) body["datasources"].push_back(s.dataSource);
  const std::string text = Utf8JsonText(body);
  if (text.empty()) return Plain(400, "the request must be UTF-8\n");
  char* json = nkQuerySearchA(text.c_str());
  HttpAnswer answer = JsonTextAnswer(json, json != nullptr ? std::strlen(json) : 0);
  if (answer.status == 200) {
    Json tree = Json::parse(answer.body, nullptr, false);
    const auto names = tree.is_object() ? tree.find("datasources") : tree.end();
    if (names != tree.end() && names->is_array()) {
      for (Json& name : *names) {
        for (const Searched& s : searched)
          if (name.is_string() && name.get<std::string>() == s.dataSource) {
            name = s.alias;
            break;
          }
      }
      answer.body = tree.dump();
    }
  }
  return FromLibrary(std::move(answer), access);
}

}  // namespace nkhost
