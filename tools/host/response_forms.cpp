// The host's answer shapes (see ResponseForms.h).
#include "ResponseForms.h"

namespace nkhost {

HttpResponse Plain(int status, std::string text) {
  HttpResponse r;
  r.status = status;
  r.Set("Content-Type", "text/plain; charset=utf-8");
  r.body = std::move(text);
  return r;
}

HttpResponse Redirect(std::string location) {
  HttpResponse r = Plain(301, "moved to " + location + "\n");
  r.Set("Location", std::move(location));
  return r;
}

HttpResponse FromLibrary(HttpAnswer answer, Access access) {
  HttpResponse r;
  r.status = answer.status;
  r.Set("Content-Type", answer.contentType);
  r.Set("X-Content-Type-Options", "nosniff");
  if (answer.dataType >= 0) r.Set("X-Norka-Type", std::to_string(answer.dataType));
  // Documents keep their URL while what they name changes, so clients revalidate (a 304 is
  // cheap); what needed a JWT stays out of shared caches.
  r.Set("Cache-Control", access != Access::Granted ? "no-cache" : "private, no-cache");
  // The library labels tile bodies "text/plain" (clients rely on it); only its JSON and
  // JSONP answers are text.
  r.binary =
      answer.contentType != "application/json" && answer.contentType != "application/javascript";
  r.body = std::move(answer.body);
  r.shared = std::move(answer.shared);
  // Text answers may be gzipped; they are small.
  if (!r.binary) r.KeepBodyInline();
  return r;
}

}  // namespace nkhost
