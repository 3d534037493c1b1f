// GET /prj/list/<depot> and /prj/layer/<depot>/<project> (see DataEndpoints.h). The list's
// layer addresses are made with the prefix "/", so they name the layer route of this host.
#include "DataEndpoints.h"
#include "LibraryJson.h"
#include "PathNames.h"
#include "ResponseForms.h"

namespace nkhost {

HttpResponse AnswerProjects(const HttpRequest& request) {
  static constexpr std::string_view kList = "/prj/list/", kLayer = "/prj/layer/";
  const bool list = request.path.rfind(kList, 0) == 0;
  if (!list && request.path.rfind(kLayer, 0) != 0) return Plain(404, "not found\n");
  std::string names[2];
  if (!PlainComponents(request.path, list ? kList : kLayer, list ? 1 : 2, names))
    return Plain(400,
                 list ? "expected /prj/list/<depot>\n" : "expected /prj/layer/<depot>/<project>\n");
  const Access access = DepotReadAccess(request, names[0]);
  if (access == Access::NoCredentials || access == Access::Denied) return RefusalAnswer(access);
  return FromLibrary(
      list ? AnswerProjectList(names[0], "/") : AnswerProjectLayers(names[0], names[1]), access);
}

}  // namespace nkhost
