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
// 401 (with a Bearer challenge) or 403 as error JSON.
HttpResponse RefusalAnswer(Access access);

}  // namespace nkhost
