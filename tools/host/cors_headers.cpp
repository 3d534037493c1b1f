// CORS: any origin may read the host's public tiles by default; --allow-origin narrows that to
// one origin. Credentials are not allowed across origins: a page elsewhere sends its JWT as an
// Authorization header, never the host's cookie.
#include "AnswerRules.h"

namespace nkhost {
namespace {

// The request headers a page from another origin may send.
constexpr const char* kAllowedHeaders =
    "Authorization, Range, If-None-Match, If-Range, Content-Type";
// The answer headers its script may read.
constexpr const char* kExposedHeaders =
    "ETag, Content-Range, Content-Length, Accept-Ranges, X-Norka-Type";

// The Access-Control-Allow-Origin value for this request; empty when its origin is not allowed.
std::string AllowedOrigin(const HttpRequest& request, const AnswerPolicy& policy) {
  if (policy.allowedOrigin == "*") return "*";
  const std::string_view origin = request.Header("origin");
  return origin == policy.allowedOrigin ? std::string(origin) : std::string();
}

}  // namespace

void AddCorsHeaders(const HttpRequest& request, HttpResponse& response,
                    const AnswerPolicy& policy) {
  const std::string origin = AllowedOrigin(request, policy);
  if (policy.allowedOrigin != "*") response.Set("Vary", "Origin");
  if (origin.empty()) return;
  response.Set("Access-Control-Allow-Origin", origin);
  response.Set("Access-Control-Expose-Headers", kExposedHeaders);
}

HttpResponse PreflightAnswer(const HttpRequest& request, const AnswerPolicy& policy) {
  HttpResponse response;
  response.status = 204;
  response.Set("Allow", "GET, HEAD, OPTIONS");
  const std::string origin = AllowedOrigin(request, policy);
  if (policy.allowedOrigin != "*") response.Set("Vary", "Origin");
  if (!origin.empty()) {
    response.Set("Access-Control-Allow-Origin", origin);
    response.Set("Access-Control-Allow-Methods", "GET, HEAD, OPTIONS");
    response.Set("Access-Control-Allow-Headers", kAllowedHeaders);
    response.Set("Access-Control-Max-Age", "600");
  }
  return response;
}

}  // namespace nkhost
