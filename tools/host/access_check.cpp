// The JWT of a request and the read right it gives; the JWT itself is never logged or echoed.
#include "AccessCheck.h"
#include "norka/NorkaTileset.h"

namespace nkhost {
namespace {

// Settles whether a caller may read or write a data source by asking the library up to twice:
// first without a JWT, then with the caller's own. That JWT comes from the Authorization header
// or, failing that, from the cookies, which are split at ';' into name=value pairs. Callers hand a
// refusal to RefusalAnswer, which makes NoCredentials a 401 and any other value a 403.
std::string CookieValue(std::string_view cookies, std::string_view name) {
  size_t start = 0;
  while (start < cookies.size()) {
    size_t end = cookies.find(';', start);
    if (end == std::string_view::npos) end = cookies.size();
    const std::string_view pair = TrimSpaces(cookies.substr(start, end - start));
    const size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name)
      return std::string(TrimSpaces(pair.substr(eq + 1)));
    start = end + 1;
  }
  return {};
}

}  // namespace

std::string RequestJwt(const HttpRequest& request) {
  const std::string_view authorization = TrimSpaces(request.Header("authorization"));
  // The value is already trimmed, so more than seven characters means a non-empty token follows
  // "Bearer "; another scheme or spelling falls through to the cookies.
  if (authorization.size() > 7 &&
      (authorization.substr(0, 7) == "Bearer " || authorization.substr(0, 7) == "bearer "))
    return std::string(TrimSpaces(authorization.substr(7)));
  for (const auto& [name, value] : request.headers) {
    if (name != "cookie") continue;
    std::string jwt = CookieValue(value, "access_token");
    // An empty access_token does not end the search, since a later cookie header may still hold
    // one.
    if (!jwt.empty()) return jwt;
  }
  return {};
}

namespace {

Access SourceAccess(const HttpRequest& request, const std::string& dataSource, bool write) {
  if (!nkUsingSecurityCheck()) return Access::Open;
  bool canRead = false, canWrite = false;
  // A NULL JWT asks the source's rule for anonymous callers.
  nkDSAccessPermissionByJWTTokenA(nullptr, dataSource.c_str(), &canRead, &canWrite);
  // Decided before the request's JWT is looked at, so a source open to everyone gives Public
  // whatever JWT the caller sends.
  if (write ? canWrite : canRead) return Access::Public;
  const std::string jwt = RequestJwt(request);
  if (jwt.empty()) return Access::NoCredentials;
  // The flag tested next is still false from the anonymous call, so only this call can grant the
  // right.
  nkDSAccessPermissionByJWTTokenA(jwt.c_str(), dataSource.c_str(), &canRead, &canWrite);
  return (write ? canWrite : canRead) ? Access::Granted : Access::Denied;
}

}  // namespace

Access ReadAccess(const HttpRequest& request, const std::string& dataSource) {
  return SourceAccess(request, dataSource, false);
}

Access WriteAccess(const HttpRequest& request, const std::string& dataSource) {
  return SourceAccess(request, dataSource, true);
}

HttpResponse RefusalAnswer(Access access, bool write) {
  HttpResponse response;
  response.Set("Content-Type", "application/json");
  response.Set("Cache-Control", "no-store");
  if (access == Access::NoCredentials) {
    response.status = 401;
    response.Set("WWW-Authenticate", "Bearer");
    response.body = "{\"Error\":{\"ErrorCode\":2,\"DisplayText\":\"login required\"}}";
  } else {
    response.status = 403;
    response.body = write ? "{\"Error\":{\"ErrorCode\":2,\"DisplayText\":\"no write access\"}}"
                          : "{\"Error\":{\"ErrorCode\":2,\"DisplayText\":\"no read access\"}}";
  }
  return response;
}

}  // namespace nkhost
