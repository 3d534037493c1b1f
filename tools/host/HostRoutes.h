// Which answer each request of the host gets.
#pragma once
#include <map>
#include <string>

#include "AnswerRules.h"
#include "HttpMessage.h"
#include "StaticFiles.h"

namespace nkhost {

struct HostContext {
  std::map<std::string, std::string> sources;  // alias -> data-source name
  std::string firstAlias;
  // With --lists: the folders of the object lists and of the query configurations (one
  // subfolder per alias), each ending with '/'; empty without it.
  std::string objListDir;
  std::string queryConfigDir;
  StaticFolder viewer;
  StaticFolder cesium;
  AnswerPolicy policy;
};

//   GET /tiles/<alias>/<url>   what the library answers for <url> of that data source
//   GET /layers/<alias>        the root tileset URIs of the data source (/tiles/<alias>/...)
//   GET /attrs/<alias>?geoClass=<id>&objId=<id>   the attributes of one object of the source
//   GET /prj/list/<depot>, /prj/layer/<depot>/<project>   a depot's projects, a project's layers
//   GET /poi/<depot>?q=<text>  the places of the depot's place search whose name holds <text>
//   GET /query/..., /dynlabel/..., /roam/...   queries on a source, the search over several,
//                              a project's labels and roam paths (QueryEndpoints.h,
//                              SceneEndpoints.h)
//   GET, POST /objlist/<alias>, /query/config/...   a source's object list and its saved query
//                              configurations (SavedEndpoints.h)
//   GET /stats                 the throughput figures of the request threads
//   GET /viewer/, /cesium/     the viewer page and CesiumJS (/viewer redirects to /viewer/)
//   POST /login                the viewer's login form (the writes above are POSTs too)
//   OPTIONS *                  what may be asked, CORS preflights included
HttpResponse Route(const HostContext& context, const HttpRequest& request);

}  // namespace nkhost
