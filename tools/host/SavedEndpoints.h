// The host's routes over what the library keeps for the viewer in the folders of --lists: the
// object list of a source's layers and the saved configurations of its query box. Reads have
// the source's read rule, writes (POST, the host's own page only: no CORS) its write rule.
// Without --lists they answer 404.
#pragma once
#include "HostRoutes.h"

namespace nkhost {

// GET  /objlist/<alias>   the saved object list of the source's layers (nkObjList_GetA): per
//                         layer its objects with their names, extents and tile ids;
// POST /objlist/<alias>   makes it again from the source's layer list (nkObjList_UpdateA) and
//                         answers the new list. Lists are kept for package sources (a name with
//                         ".nkx"), whose tileset addresses name their source; others answer 409.
HttpResponse AnswerObjList(const HostContext& context, const HttpRequest& request);
// GET  /query/config/<alias>/<name>   a saved configuration (nkQueryConfigGetA);
// POST /query/config/<alias>          saves the JSON body (application/json) under the name its
//                                     "info"."cfgName" gives (nkQueryConfigAddA).
HttpResponse AnswerQueryConfig(const HostContext& context, const HttpRequest& request);

}  // namespace nkhost
