// The host's routes (see HostRoutes.h) and the rules shared by the answers from the library.
#include <chrono>

#include "AccessCheck.h"
#include "DataEndpoints.h"
#include "HostRoutes.h"
#include "LibraryAnswers.h"
#include "LoginEndpoint.h"
#include "QueryEndpoints.h"
#include "ResponseForms.h"
#include "SavedEndpoints.h"
#include "SceneEndpoints.h"

namespace nkhost {
namespace {

using Clock = std::chrono::steady_clock;

// "/tiles/<alias>/<rest>" or "/layers/<alias>": the alias, and in rest what follows it.
bool SplitAlias(std::string_view path, std::string_view prefix, std::string& alias,
                std::string_view& rest) {
  // For "/tiles/city/a/b" and prefix "/tiles/" this gives alias "city" and rest "/a/b"; rest keeps
  // its slash and is a view into the caller's path. With no slash after the alias, substr takes
  // everything left and rest is empty.
  if (path.substr(0, prefix.size()) != prefix) return false;
  path.remove_prefix(prefix.size());
  const size_t slash = path.find('/');
  alias = path.substr(0, slash);
  rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  return !alias.empty();
}

// Finds the source, checks the read right, and only then asks the library, so a refused request
// never reaches the tile or layer calls. The time and size are reported only for answers that get
// that far.
HttpResponse SourceAnswer(const HostContext& context, const HttpRequest& request, bool tiles) {
  const auto start = Clock::now();
  RegisterRequestThread();
  std::string alias;
  std::string_view rest;
  // Get has already matched the prefix, so this can fail only on an empty alias, which is then
  // looked up like any other.
  SplitAlias(request.path, tiles ? "/tiles/" : "/layers/", alias, rest);
  const auto source = context.sources.find(alias);
  // A layer list has nothing below it, so even "/layers/city/" is answered with 404.
  if (source == context.sources.end() || (!tiles && !rest.empty()))
    return Plain(404, "no such source\n");
  const Access access = ReadAccess(request, source->second);
  if (access == Access::NoCredentials || access == Access::Denied) return RefusalAnswer(access);
  HttpAnswer answer;
  if (tiles) {
    // The library reads the rest of the target as the client sent it, query included.
    const std::string prefix = "/tiles/" + alias;
    // For "/tiles/city/a.json?v=1" the prefix is 11 characters long and the library gets
    // "/a.json?v=1"; a bare "/tiles/city" becomes "/".
    const std::string url = request.target.size() > prefix.size()
                                ? request.target.substr(prefix.size())
                                : std::string("/");
    answer = AnswerTileUrl(source->second, url);
  } else {
    answer = AnswerLayerList(source->second, "/tiles/" + alias + "/");
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  // Counts the body before FinishAnswer compresses it or cuts a range, so this can differ from the
  // bytes sent. One of the two sizes may be zero, depending on where the library put the body.
  ReportSent(static_cast<uint32_t>(answer.body.size() + answer.shared.size),
             static_cast<uint32_t>(ms.count()));
  return FromLibrary(std::move(answer), access);
}

// The tests run from top to bottom and the first match answers. rfind with position 0 looks only
// at the start of the path, which makes it a prefix test.
HttpResponse Get(const HostContext& context, const HttpRequest& request) {
  const std::string& path = request.path;
  if (path.rfind("/tiles/", 0) == 0) return SourceAnswer(context, request, true);
  if (path.rfind("/layers/", 0) == 0) return SourceAnswer(context, request, false);
  if (path.rfind("/attrs/", 0) == 0) return AnswerAttributes(context, request);
  if (path.rfind("/prj/", 0) == 0) return AnswerProjects(request);
  if (path.rfind("/poi/", 0) == 0) return AnswerPlaces(request);
  // This and "/query/config/" must come before the plain "/query/" test, which would otherwise
  // take both.
  if (path == "/query/search") return AnswerSearch(context, request);
  if (path.rfind("/query/config/", 0) == 0) return AnswerQueryConfig(context, request);
  if (path.rfind("/query/", 0) == 0) return AnswerQuery(context, request);
  if (path.rfind("/objlist/", 0) == 0) return AnswerObjList(context, request);
  if (path.rfind("/dynlabel/", 0) == 0 || path.rfind("/roam/", 0) == 0) return AnswerScene(request);
  if (path == "/stats") {
    const HttpAnswer answer = AnswerStatistics();
    HttpResponse r = Plain(200, answer.body);
    r.Set("Content-Type", answer.contentType);
    r.Set("Cache-Control", "no-store");
    return r;
  }
  if (path == "/") return Redirect("/viewer/?source=" + context.firstAlias);
  // Carried over the redirects below, so "/viewer?source=city" keeps its source.
  const std::string query = request.query.empty() ? "" : "?" + request.query;
  if (context.viewer.IsOpen()) {
    // Without the slash the page's relative links would miss its folder.
    if (path == "/viewer") return Redirect("/viewer/" + query);
    // Both "/viewer/" and "/cesium/" are 8 characters long; the folder gets the path relative to
    // itself. When a folder is not open, its paths fall through to the 404.
    if (path.rfind("/viewer/", 0) == 0) return context.viewer.Answer(path.substr(8));
  }
  if (context.cesium.IsOpen()) {
    if (path == "/cesium") return Redirect("/cesium/" + query);
    if (path.rfind("/cesium/", 0) == 0) return context.cesium.Answer(path.substr(8));
  }
  return Plain(404, "not found\n");
}

}  // namespace

// Preflights, the login and the list writes return early and skip FinishAnswer. GET and HEAD share
// one path: HEAD is built like GET here, and its body is left out when the answer is serialised.
HttpResponse Route(const HostContext& context, const HttpRequest& request) {
  if (request.method == "OPTIONS") return PreflightAnswer(request, context.policy);
  // The login is for the host's own viewer page: no CORS headers.
  if (request.method == "POST" && request.path == "/login") return AnswerLogin(request);
  // The writes of the viewer's lists; like the login, for the host's own page only.
  const bool writable =
      request.path.rfind("/objlist/", 0) == 0 || request.path.rfind("/query/config/", 0) == 0;
  if (request.method == "POST" && writable)
    return request.path.rfind("/objlist/", 0) == 0 ? AnswerObjList(context, request)
                                                   : AnswerQueryConfig(context, request);
  if (request.method != "GET" && request.method != "HEAD") {
    HttpResponse r = Plain(405, "method not allowed\n");
    // A PUT on "/objlist/x" is told "GET, HEAD, POST, OPTIONS", on "/stats" the same without POST.
    r.Set("Allow", request.path == "/login" ? "POST"
                   : writable               ? "GET, HEAD, POST, OPTIONS"
                                            : "GET, HEAD, OPTIONS");
    return r;
  }
  HttpResponse response = Get(context, request);
  // Applied to errors and redirects too, so they also get their CORS headers; for a status other
  // than 200 it stops there.
  FinishAnswer(request, response, context.policy);
  return response;
}

}  // namespace nkhost
