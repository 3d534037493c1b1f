// The host's routes over the library's attribute, project and place-search exports. Every value
// taken from the request is checked here before it reaches the library; a bad one answers 400 and
// calls nothing.
#pragma once
#include "HostRoutes.h"

namespace nkhost {

// GET /attrs/<alias>?geoClass=<id>&objId=<id>: the attributes of one object of the source, with
// the source's read rule (as for its tiles).
HttpResponse AnswerAttributes(const HostContext& context, const HttpRequest& request);
// GET /prj/list/<depot> (the projects of a depot, their layer lists at /prj/layer/...) and
// GET /prj/layer/<depot>/<project> (a project's layer list), with the depot's read rule.
HttpResponse AnswerProjects(const HttpRequest& request);
// GET /poi/<depot>?q=<text>: the places of the depot's place search whose name holds the text
// (at most 100 characters), with the depot's read rule.
HttpResponse AnswerPlaces(const HttpRequest& request);

}  // namespace nkhost
