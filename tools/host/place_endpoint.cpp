// GET /poi/<depot>?q=<text> (see DataEndpoints.h). The search text reaches the library only as a
// JSON string made here, never spliced into the request text.
#include "DataEndpoints.h"
#include "FormFields.h"
#include "LibraryJson.h"
#include "PathNames.h"
#include "ResponseForms.h"

namespace nkhost {
namespace {

// Place names are short; the cap keeps a search's pattern and the JSON made of it small.
constexpr size_t kMaxSearchChars = 100;

}  // namespace

HttpResponse AnswerPlaces(const HttpRequest& request) {
  std::string depot;
  if (!PlainComponents(request.path, "/poi/", 1, &depot))
    return Plain(400, "expected /poi/<depot>?q=<text>\n");
  std::string text;
  if (!FormField(request.query, "q", text) || !IsSearchText(text, kMaxSearchChars))
    return Plain(400, "q must be UTF-8 text of at most " + std::to_string(kMaxSearchChars) +
                          " characters, without control characters\n");
  const Access access = DepotReadAccess(request, depot);
  if (access == Access::NoCredentials || access == Access::Denied) return RefusalAnswer(access);
  return FromLibrary(AnswerPlaceSearch(depot, text), access);
}

}  // namespace nkhost
