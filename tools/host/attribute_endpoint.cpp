// GET /attrs/<alias>?geoClass=<id>&objId=<id> (see DataEndpoints.h).
#include "DataEndpoints.h"
#include "FormFields.h"
#include "LibraryJson.h"
#include "ResponseForms.h"

namespace nkhost {

// Answers one object's attributes: the alias is resolved to a data source, the read right checked
// and both ids parsed before the library is asked.
HttpResponse AnswerAttributes(const HostContext& context, const HttpRequest& request) {
  static constexpr std::string_view kPrefix = "/attrs/";
  // The path must already start with the prefix, as substr throws on a shorter one.
  const auto source = context.sources.find(request.path.substr(kPrefix.size()));
  if (source == context.sources.end()) return Plain(404, "no such source\n");
  const Access access = ReadAccess(request, source->second);
  // Comes before the ids are parsed, so a refused caller gets 401 or 403 even with malformed ids.
  if (access == Access::NoCredentials || access == Access::Denied) return RefusalAnswer(access);
  std::string geoClassText, objIdText;
  int32_t geoClassId = 0, objId = 0;
  if (!FormField(request.query, "geoClass", geoClassText) ||
      !FormField(request.query, "objId", objIdText) || !ParseInt32(geoClassText, geoClassId) ||
      !ParseInt32(objIdText, objId)) {
    return Plain(400, "geoClass and objId must be 32-bit integers\n");
  }
  return FromLibrary(AnswerObjectAttributes(source->second, geoClassId, objId), access);
}

}  // namespace nkhost
