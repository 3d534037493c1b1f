// GET /query/attr/<alias> and /query/extent/<alias> (see QueryEndpoints.h).
#include <nlohmann/json.hpp>

#include "FormFields.h"
#include "LibraryJson.h"
#include "QueryEndpoints.h"
#include "ResponseForms.h"
#include "norka/NorkaTileset.h"

namespace nkhost {
namespace {

using Json = nlohmann::json;

}  // namespace

// Settles route, source and access before looking at the parameters, so a caller without access
// learns nothing about them. The accepted parameters are rebuilt as one JSON document, which goes
// to the library with the data source behind the alias.
HttpResponse AnswerQuery(const HostContext& context, const HttpRequest& request) {
  static constexpr std::string_view kAttr = "/query/attr/", kExtent = "/query/extent/";
  const bool byAttr = request.path.rfind(kAttr, 0) == 0;
  if (!byAttr && request.path.rfind(kExtent, 0) != 0) return Plain(404, "not found\n");
  // The rest of the path is looked up as it stands, undecoded, so only an exact alias from the map
  // can pick a data source.
  const auto source =
      context.sources.find(request.path.substr(byAttr ? kAttr.size() : kExtent.size()));
  if (source == context.sources.end()) return Plain(404, "no such source\n");
  const Access access = ReadAccess(request, source->second);
  if (access == Access::NoCredentials || access == Access::Denied) return RefusalAnswer(access);

  Json body = Json::object();
  std::string where, classType, classIdText, maxText;
  if (!FormField(request.query, "where", where) || !IsConditionText(where))
    return Plain(400, "where must be a condition of 1 to 4096 bytes without control characters\n");
  body["where"] = where;
  const bool hasType = FormField(request.query, "geoClassType", classType);
  const bool hasId = FormField(request.query, "geoClassId", classIdText);
  int32_t classId = 0;
  // The two flags are equal when both or neither field is given, and both cases are refused, so
  // exactly one class key reaches the body.
  if (hasType == hasId || (hasType && !IsPlainName(classType)) ||
      (hasId && !ParseInt32(classIdText, classId)))
    return Plain(400, "name the class by geoClassType (a name) or geoClassId (an integer)\n");
  if (hasType)
    body["geoClassType"] = classType;
  else
    body["geoClassId"] = classId;
  if (FormField(request.query, "max", maxText)) {
    int32_t max = 0;
    // An extent request with max is refused rather than having the field ignored; without max,
    // retMaxItem is left out of the body.
    if (!byAttr || !ParseInt32(maxText, max) || max < 1 || max > 200)
      return Plain(400, "max must be 1 to 200, and only for /query/attr/\n");
    body["retMaxItem"] = max;
  }
  // The body holds at least the condition and a class, so an empty text can only mean it could not
  // be written.
  const std::string text = Utf8JsonText(body);
  if (text.empty()) return Plain(400, "the request must be UTF-8\n");

  uint32_t length = 0;
  char* json = byAttr ? nkQueryByAttrA(source->second.c_str(), text.c_str(), &length)
                      : nkQueryGetExtentA(source->second.c_str(), text.c_str(), &length);
  // The length counts the terminating NUL.
  return FromLibrary(JsonTextAnswer(json, length > 0 ? length - 1 : 0), access);
}

}  // namespace nkhost
