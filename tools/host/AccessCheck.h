// Who may read a data source through the host: when the library's security check is on, the
// caller's JWT (an "Authorization: Bearer" header, else the "access_token" cookie) must grant
// read on the source.
#pragma once
#include <string>

#include "HttpMessage.h"

namespace nkhost {

// The caller's JWT, empty when the request carries none.
std::string RequestJwt(const HttpRequest& request);

enum class Access { Open, Public, Granted, NoCredentials, Denied };

// Open: security is off. Public: anyone may read the source. Granted: the caller's JWT allows
// read.
Access ReadAccess(const HttpRequest& request, const std::string& dataSource);
// The same for writing the source (saved object lists and query configurations): Public when
// anyone may write it, Granted when the caller's JWT allows write.
Access WriteAccess(const HttpRequest& request, const std::string& dataSource);
// Who may read the projects of a depot: its "dataSourceAccess" rule in the registry, the one its
// data sources get (anonymous callers as the rule says; a valid JWT by its user's entry, else
// the rule's "authenticated" level, read unless the rule says otherwise). Open when security is
// off; an unknown depot is Public (the library answers that it does not exist).
Access DepotReadAccess(const HttpRequest& request, const std::string& depot);
// 401 (with a Bearer challenge) or 403 as error JSON; write tells which right was missing.
HttpResponse RefusalAnswer(Access access, bool write = false);

}  // namespace nkhost
