// The finishing step of every GET and HEAD answer (see AnswerRules.h).
#include "AnswerRules.h"

namespace nkhost {

void FinishAnswer(const HttpRequest& request, HttpResponse& response, const AnswerPolicy& policy) {
  AddCorsHeaders(request, response, policy);
  if (response.status != 200) return;
  const bool text = !response.binary && IsTextType(response.Header("Content-Type"));
  // A range counts bytes of the body as stored, so a ranged answer is never compressed.
  const bool gzip = text && response.body.size() >= 256 && !request.HasHeader("range") &&
                    AcceptsGzip(request.Header("accept-encoding"));
  if (text) {
    const std::string_view vary = response.Header("Vary");
    response.Set("Vary", vary.empty() ? std::string("Accept-Encoding")
                                      : std::string(vary) + ", Accept-Encoding");
  }
  if (gzip || request.HasHeader("range")) response.KeepBodyInline();
  if (response.Header("ETag").empty()) {
    std::string tag = BodyETag(response.Body());
    // The gzip form is another representation, so another tag.
    if (gzip) tag.insert(tag.size() - 1, "-gz");
    response.Set("ETag", std::move(tag));
  }
  response.Set("Accept-Ranges", "bytes");
  const std::string_view ifNoneMatch = request.Header("if-none-match");
  if (!ifNoneMatch.empty() && IfNoneMatchHits(ifNoneMatch, response.Header("ETag"))) {
    response.status = 304;
    response.body.clear();
    response.shared = SharedBody();
    return;
  }
  if (gzip) {
    std::string packed;
    if (Gzip(response.body, packed)) {
      response.body = std::move(packed);
      response.Set("Content-Encoding", "gzip");
    } else {
      // The tag named the gzip form; the body goes out as it is.
      response.Set("ETag", BodyETag(response.body));
    }
  }
  ApplyRange(request, response);
}

}  // namespace nkhost
