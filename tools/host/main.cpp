// nkhost: the library's host for the web client. It loads libNorkaTileset.so, serves the tiles of
// its data sources over HTTP on 127.0.0.1 and, when given the folders, a viewer page with
// CesiumJS that shows a data source's tilesets. It stops on SIGINT or SIGTERM.
//
//   GET /tiles/<alias>/<url>   what the library answers for <url> of that data source
//   GET /layers/<alias>        the root tileset URIs of the data source (/tiles/<alias>/...)
//   GET /stats                 the throughput figures of the request threads
//   GET /viewer/, /cesium/     the viewer page and CesiumJS
#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "HostOptions.h"
#include "LibraryAnswers.h"

namespace {

using Clock = std::chrono::steady_clock;

void Send(httplib::Response& res, const nkhost::HttpAnswer& answer, Clock::time_point start) {
  res.status = answer.status;
  res.set_header("X-Content-Type-Options", "nosniff");
  if (answer.dataType >= 0) res.set_header("X-Norka-Type", std::to_string(answer.dataType));
  res.set_content(answer.body, answer.contentType.c_str());
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  nkhost::ReportSent(static_cast<uint32_t>(answer.body.size()), static_cast<uint32_t>(ms.count()));
}

// The library URL of a request /tiles/<alias>/<rest>: "/" + rest as the client sent it, query
// included (the router reads both).
std::string LibraryUrl(const httplib::Request& req, const std::string& alias) {
  const std::string prefix = "/tiles/" + alias;
  const std::string& target = req.target;
  return target.size() > prefix.size() ? target.substr(prefix.size()) : std::string("/");
}

}  // namespace

int main(int argc, char** argv) {
  nkhost::HostOptions options;
  std::string error;
  if (!nkhost::ParseHostOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "nkhost: %s\n%s", error.c_str(), nkhost::HostUsage());
    return 2;
  }
  std::map<std::string, std::string> sources;
  for (const nkhost::HostSource& s : options.sources) sources[s.alias] = s.dataSource;

  // Signals are taken by one thread, which stops the server; the request threads never see them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  httplib::Server server;
  server.set_keep_alive_max_count(1000);
  // Headers and body go out in two writes; without this the second waits for a delayed ACK.
  server.set_tcp_nodelay(true);
  server.Get(R"(/tiles/([A-Za-z0-9_-]+)(/.*)?)",
             [&](const httplib::Request& req, httplib::Response& res) {
               const auto start = Clock::now();
               nkhost::RegisterRequestThread();
               const std::string alias = req.matches[1];
               const auto source = sources.find(alias);
               if (source == sources.end()) {
                 Send(res, {404, "text/plain", "no such source\n"}, start);
                 return;
               }
               Send(res, nkhost::AnswerTileUrl(source->second, LibraryUrl(req, alias)), start);
             });
  server.Get(R"(/layers/([A-Za-z0-9_-]+))",
             [&](const httplib::Request& req, httplib::Response& res) {
               const auto start = Clock::now();
               nkhost::RegisterRequestThread();
               const std::string alias = req.matches[1];
               const auto source = sources.find(alias);
               if (source == sources.end()) {
                 Send(res, {404, "text/plain", "no such source\n"}, start);
                 return;
               }
               Send(res, nkhost::AnswerLayerList(source->second, "/tiles/" + alias + "/"), start);
             });
  server.Get("/stats", [](const httplib::Request&, httplib::Response& res) {
    const nkhost::HttpAnswer answer = nkhost::AnswerStatistics();
    res.set_content(answer.body, answer.contentType.c_str());
  });
  const std::string firstAlias = options.sources.front().alias;
  server.Get("/", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/viewer/?source=" + firstAlias);
  });
  if (!options.viewerDir.empty() && !server.set_mount_point("/viewer", options.viewerDir)) {
    std::fprintf(stderr, "nkhost: no viewer folder %s\n", options.viewerDir.c_str());
    return 2;
  }
  if (!options.cesiumDir.empty() && !server.set_mount_point("/cesium", options.cesiumDir)) {
    std::fprintf(stderr, "nkhost: no CesiumJS folder %s\n", options.cesiumDir.c_str());
    return 2;
  }
  server.set_file_extension_and_mimetype_mapping("wasm", "application/wasm");
  server.set_file_extension_and_mimetype_mapping("glb", "model/gltf-binary");
  server.set_file_extension_and_mimetype_mapping("ktx2", "image/ktx2");

  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port <= 0) {
    std::fprintf(stderr, "nkhost: cannot listen on 127.0.0.1:%d\n", options.port);
    return 1;
  }
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
  });
  std::printf(
      "nkhost: serving http://127.0.0.1:%d/ (viewer: http://127.0.0.1:%d/viewer/?source=%s)\n",
      port, port, firstAlias.c_str());
  std::fflush(stdout);
  const bool listened = server.listen_after_bind();
  // A stop that came from elsewhere than a signal still lets the stopper thread end.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return listened ? 0 : 1;
}
