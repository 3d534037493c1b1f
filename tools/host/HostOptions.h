// The command line of nkhost.
#pragma once
#include <string>
#include <vector>

namespace nkhost {

struct HostSource {
  std::string alias;       // the name in the host's URLs: /tiles/<alias>/...
  std::string dataSource;  // the library's data-source name
};

struct HostOptions {
  int port = 8080;  // on 127.0.0.1; 0 picks a free port
  std::vector<HostSource> sources;
  std::string viewerDir;            // the viewer page's files
  std::string cesiumDir;            // CesiumJS's Build/Cesium folder
  std::string listsDir;             // the saved object lists and query configurations
  std::string allowedOrigin = "*";  // the origin whose pages may read the host's answers (CORS)
};

// Fills options from argv; false with a message for a bad command line.
bool ParseHostOptions(int argc, char** argv, HostOptions& options, std::string& error);
const char* HostUsage();

}  // namespace nkhost
