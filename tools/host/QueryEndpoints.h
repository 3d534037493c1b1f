// The host's routes over the library's query exports: a caller's condition on one class of a data
// source. The condition itself is guarded by the library (its statement guard and read-only
// authoriser); the host checks the shape of every value first and answers 400 without a call.
#pragma once
#include "HostRoutes.h"

namespace nkhost {

// GET /query/attr/<alias>?where=<condition>&geoClassType=<type>|geoClassId=<id>[&max=<1..200>]
//   the objects that match, with their fields and extents (nkQueryByAttrA);
// GET /query/extent/<alias>?where=...&geoClassType=...|geoClassId=...
//   the extent of every object that matches (nkQueryGetExtentA).
// Both with the source's read rule, as for its tiles.
HttpResponse AnswerQuery(const HostContext& context, const HttpRequest& request);

}  // namespace nkhost
