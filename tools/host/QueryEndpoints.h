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

// GET /query/search?where=<condition>[&sources=<alias>,<alias>...][&max=<1..200>]
//   one condition over several sources, fields named by alias ("^名称$ LIKE '%1号楼%'")
//   (nkQuerySearchA); at most max objects (20 unless given) of each class. Named sources must
//   all be readable; without sources, every source of the host that the caller may read. The
//   answer's "datasources" name the sources by alias, each item's "datasource" indexing them.
HttpResponse AnswerSearch(const HostContext& context, const HttpRequest& request);

}  // namespace nkhost
