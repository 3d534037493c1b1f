// GET /query/config/<alias>/<name> and POST /query/config/<alias> (see SavedEndpoints.h). The
// document is the library's to read: the host passes the body on as it came, and the library
// refuses a name that is no plain file name.
#include <nlohmann/json.hpp>

#include "LibraryJson.h"
#include "PathNames.h"
#include "ResponseForms.h"
#include "SavedEndpoints.h"
#include "norka/NorkaTileset.h"

namespace nkhost {

HttpResponse AnswerQueryConfig(const HostContext& context, const HttpRequest& request) {
  static constexpr std::string_view kPrefix = "/query/config/";
  const bool save = request.method == "POST";
  std::string names[2];
  if (!PlainComponents(request.path, kPrefix, save ? 1 : 2, names))
    return Plain(
        400, save ? "expected /query/config/<alias>\n" : "expected /query/config/<alias>/<name>\n");
  const auto source = context.sources.find(names[0]);
  if (source == context.sources.end()) return Plain(404, "no such source\n");
  if (context.queryConfigDir.empty()) return Plain(404, "this host keeps no lists (--lists)\n");
  const Access access =
      save ? WriteAccess(request, source->second) : ReadAccess(request, source->second);
  if (access == Access::NoCredentials || access == Access::Denied)
    return RefusalAnswer(access, save);
  const std::string folder = context.queryConfigDir + names[0] + "/";

  uint32_t length = 0;
  if (!save) {
    char* json = nkQueryConfigGetA(folder.c_str(), names[1].c_str(), &length);
    if (json == nullptr) return Plain(400, "no configuration can have that name\n");
    return FromLibrary(JsonTextAnswer(json, length > 0 ? length - 1 : 0), access);
  }
  const std::string_view type = request.Header("content-type");
  if (type.substr(0, type.find(';')) != "application/json")
    return Plain(415, "the configuration must be sent as application/json\n");
  // A NUL would end the text the library reads before the body does.
  if (request.body.find('\0') != std::string::npos)
    return Plain(400, "the configuration must be a JSON text\n");
  char* json = nkQueryConfigAddA(folder.c_str(), request.body.c_str(), &length);
  HttpAnswer answer = JsonTextAnswer(json, length > 0 ? length - 1 : 0);
  // What the library refuses of a document (not JSON, no plain "info"."cfgName") is the
  // caller's fault.
  if (answer.status == 404 || answer.status == 500) {
    const auto tree = nlohmann::json::parse(answer.body, nullptr, false);
    const auto* code = tree.is_object() && tree.contains("Error") && tree["Error"].is_object()
                           ? &tree["Error"]["ErrorCode"]
                           : nullptr;
    if (code != nullptr && code->is_number_integer() && (*code == 2 || *code == 5))
      answer.status = 400;
  }
  HttpResponse response = FromLibrary(std::move(answer), access);
  response.Set("Cache-Control", "no-store");
  return response;
}

}  // namespace nkhost
