// nkhost: the library's host for the web client. It loads libNorkaTileset.so, serves the tiles of
// its data sources over HTTP on 127.0.0.1 and, when given the folders, a viewer page with
// CesiumJS that shows a data source's tilesets (routes in HostRoutes.h). It stops on SIGINT or
// SIGTERM.
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "HostOptions.h"
#include "HostRoutes.h"
#include "HttpServer.h"
#include "ListenSocket.h"

namespace {

// The CPUs this process may run on (taskset, cgroups), not all the machine has.
int UsableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return static_cast<int>(std::thread::hardware_concurrency());
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(nkhost::HostUsage(), stdout);
      return 0;
    }
  nkhost::HostOptions options;
  std::string error;
  if (!nkhost::ParseHostOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "nkhost: %s\n%s", error.c_str(), nkhost::HostUsage());
    return 2;
  }
  nkhost::HostContext context;
  for (const nkhost::HostSource& s : options.sources) context.sources[s.alias] = s.dataSource;
  context.firstAlias = options.sources.front().alias;
  context.policy.allowedOrigin = options.allowedOrigin;
  if (!options.listsDir.empty()) {
    // The library makes no folders: the lists' folder and one configuration folder per alias.
    const std::filesystem::path lists = std::filesystem::absolute(options.listsDir);
    std::error_code failed;
    std::filesystem::create_directories(lists / "objlists", failed);
    for (const nkhost::HostSource& s : options.sources)
      if (!failed) std::filesystem::create_directories(lists / "queries" / s.alias, failed);
    if (failed) {
      std::fprintf(stderr, "nkhost: cannot make the lists folder %s: %s\n", lists.c_str(),
                   failed.message().c_str());
      return 2;
    }
    context.objListDir = (lists / "objlists").string() + "/";
    context.queryConfigDir = (lists / "queries").string() + "/";
  }
  if (!options.viewerDir.empty() && !context.viewer.Open(options.viewerDir)) {
    std::fprintf(stderr, "nkhost: no viewer folder %s\n", options.viewerDir.c_str());
    return 2;
  }
  if (!options.cesiumDir.empty() && !context.cesium.Open(options.cesiumDir)) {
    std::fprintf(stderr, "nkhost: no CesiumJS folder %s\n", options.cesiumDir.c_str());
    return 2;
  }

  // Signals are taken by one thread, which stops the server; the other threads never see them.
  // A shell starts background jobs with SIGINT ignored; the host still stops on it.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  int port = 0;
  const int listenFd = nkhost::OpenListenSocket(options.port, port, error);
  if (listenFd < 0) {
    std::fprintf(stderr, "nkhost: %s\n", error.c_str());
    return 1;
  }
  nkhost::ServerSettings settings;
  // One loop per CPU answers what is quick; tile builds that wait on the disk or a long query get
  // threads of their own, as many as may usefully wait at once.
  settings.loops = UsableCpus();
  settings.workers = std::clamp(2 * UsableCpus(), 4, 64);
  nkhost::HttpServer server(
      listenFd, [&context](const nkhost::HttpRequest& r) { return nkhost::Route(context, r); },
      settings);
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
  });
  std::printf(
      "nkhost: serving http://127.0.0.1:%d/ (viewer: http://127.0.0.1:%d/viewer/?source=%s)\n",
      port, port, context.firstAlias.c_str());
  std::fflush(stdout);
  const bool served = server.Run();
  // A stop that came from elsewhere than a signal still lets the stopper thread end.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return served ? 0 : 1;
}
