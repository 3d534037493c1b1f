// What every answer of the host gets on its way out: CORS headers, an entity tag with
// If-None-Match, byte ranges, and gzip for text bodies.
#pragma once
#include <string>
#include <string_view>

#include "HttpMessage.h"

namespace nkhost {

struct AnswerPolicy {
  std::string allowedOrigin = "*";  // "*" or one origin such as "https://maps.example.org"
};

// A strong entity tag made from the body's bytes.
std::string BodyETag(std::string_view body);
// Whether an If-None-Match list names etag ("*" names any; weak tags compare by their value).
bool IfNoneMatchHits(std::string_view header, std::string_view etag);

// Access-Control-* headers for a request from another origin.
void AddCorsHeaders(const HttpRequest& request, HttpResponse& response, const AnswerPolicy& policy);
// The answer to an OPTIONS request (a CORS preflight or a plain ask of what is allowed).
HttpResponse PreflightAnswer(const HttpRequest& request, const AnswerPolicy& policy);

// Text bodies (JSON, HTML, JavaScript, CSS, plain text) may be gzipped; binary ones never are.
bool IsTextType(std::string_view contentType);
bool AcceptsGzip(std::string_view acceptEncoding);
// The gzip stream of body; false when zlib fails (the body is then sent as it is).
bool Gzip(std::string_view body, std::string& out);

// Applies a Range header to a whole 200 answer: 206 with the part, 416 when no byte of it exists;
// a header this host does not take (several ranges, other units) leaves the answer whole.
void ApplyRange(const HttpRequest& request, HttpResponse& response);

// The whole finishing step for a GET or HEAD answer, in this order: entity tag, 304 when the
// client holds it, gzip when the client takes it and no range is asked, the range; CORS on all.
void FinishAnswer(const HttpRequest& request, HttpResponse& response, const AnswerPolicy& policy);

}  // namespace nkhost
