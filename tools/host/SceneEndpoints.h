// The host's read routes over what a project of a depot keeps for its scene: the dynamic
// annotations and the saved roam paths. Every name is a plain path component, checked before the
// library is called; each route has the depot's read rule (as its project list).
#pragma once
#include "HostRoutes.h"

namespace nkhost {

// GET /dynlabel/list/<depot>/<project>        the project's annotations (nkGetDynAnnotationsA)
// GET /roam/clips/<depot>/<project>           its roam path clips (nkGetRoamPathClipsListA)
// GET /roam/clip/<depot>/<project>/<id>       one clip with its items (nkGetRoamPathClipA)
// GET /roam/axis/<depot>/<project>/<line>     a road-axis path (nkGetRoamPathInfoA)
// The roam routes answer only for a project the depot lists: the library makes the folders a
// read asks for, and a read must not leave folders of made-up names in the depot.
HttpResponse AnswerScene(const HttpRequest& request);

}  // namespace nkhost
