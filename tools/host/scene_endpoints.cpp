// GET /dynlabel/list/..., /roam/clips/..., /roam/clip/..., /roam/axis/... (see SceneEndpoints.h).
#include <cstring>

#include "AccessCheck.h"
#include "FormFields.h"
#include "LibraryJson.h"
#include "PathNames.h"
#include "ResponseForms.h"
#include "SceneEndpoints.h"
#include "norka/NorkaTileset.h"

namespace nkhost {
namespace {

// Picks the library call once the path and access checks are through; Labels is answered before
// the project check that the other three need.
enum class Route { Labels, Clips, Clip, Axis };

struct RouteForm {
  std::string_view prefix;
  // How many components must follow the prefix; AnswerScene has room for three.
  size_t names;
  Route route;
  const char* usage;
};

// The closing slash keeps the prefixes apart: "/roam/clips/a/b" does not start with "/roam/clip/",
// so at most one entry matches and their order is free.
constexpr RouteForm kRoutes[] = {
    {"/dynlabel/list/", 2, Route::Labels, "expected /dynlabel/list/<depot>/<project>\n"},
    {"/roam/clips/", 2, Route::Clips, "expected /roam/clips/<depot>/<project>\n"},
    {"/roam/clip/", 3, Route::Clip, "expected /roam/clip/<depot>/<project>/<id>\n"},
    {"/roam/axis/", 3, Route::Axis, "expected /roam/axis/<depot>/<project>/<line>\n"},
};

// For library calls that report no length: it is measured up to the NUL, and a null result counts
// as 0.
HttpAnswer Text(char* json) {
  return JsonTextAnswer(json, json != nullptr ? std::strlen(json) : 0);
}

// Whether the depot has the project (its layer list answers without an error).
bool ProjectExists(const std::string& depot, const std::string& project) {
  return Text(nkPrjLayerA(depot.c_str(), project.c_str())).status == 200;
}

}  // namespace

HttpResponse AnswerScene(const HttpRequest& request) {
  const RouteForm* form = nullptr;
  for (const RouteForm& candidate : kRoutes)
    if (request.path.rfind(candidate.prefix, 0) == 0) form = &candidate;
  if (form == nullptr) return Plain(404, "not found\n");
  std::string names[3];
  int32_t clipId = 0;
  // PlainComponents runs first because it fills names[2], which is then parsed. Only a clip's id
  // must be an integer; an axis line is passed on as text.
  if (!PlainComponents(request.path, form->prefix, form->names, names) ||
      (form->route == Route::Clip && !ParseInt32(names[2], clipId)))
    return Plain(400, form->usage);
  // Access comes before the project check, so a refused caller cannot find out which projects
  // exist.
  const Access access = DepotReadAccess(request, names[0]);
  if (access == Access::NoCredentials || access == Access::Denied) return RefusalAnswer(access);
  const char* depot = names[0].c_str();
  const char* project = names[1].c_str();
  if (form->route == Route::Labels)
    return FromLibrary(Text(nkGetDynAnnotationsA(depot, project, nullptr)), access);
  if (!ProjectExists(names[0], names[1])) return Plain(404, "no such project\n");
  switch (form->route) {
    case Route::Clips:
      return FromLibrary(Text(nkGetRoamPathClipsListA(depot, project, nullptr)), access);
    case Route::Clip:
      return FromLibrary(Text(nkGetRoamPathClipA(depot, project, clipId, nullptr)), access);
    // Axis lands here, and so would any new route without a case of its own.
    default:
      return FromLibrary(Text(nkGetRoamPathInfoA(depot, project, names[2].c_str())), access);
  }
}

}  // namespace nkhost
