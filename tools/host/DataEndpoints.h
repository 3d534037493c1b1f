// The host's routes over the library's attribute and project exports. Every value taken from the
// request is checked here before it reaches the library; a bad one answers 400 and calls nothing.
#pragma once
#include "HostRoutes.h"

namespace nkhost {

// GET /attrs/<alias>?geoClass=<id>&objId=<id>: the attributes of one object of the source, with
// the source's read rule (as for its tiles).
HttpResponse AnswerAttributes(const HostContext& context, const HttpRequest& request);
// GET /prj/list/<depot> (the projects of a depot, their layer lists at /prj/layer/...) and
// GET /prj/layer/<depot>/<project> (a project's layer list), with the depot's read rule.
HttpResponse AnswerProjects(const HttpRequest& request);

}  // namespace nkhost
