// The command line of nkhost: the port, the data sources it serves and the viewer's folders.
#include <cstdlib>
#include <string_view>

#include "HostOptions.h"

namespace nkhost {
namespace {

// Aliases become URL path components and appear in the viewer page.
bool IsPlainAlias(std::string_view alias) {
  if (alias.empty() || alias.size() > 64) return false;
  for (char c : alias) {
    // A '/' must stay out: SplitAlias ends the alias at the first slash of the path, so such an
    // alias could not be found again.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// An origin as browsers send it: scheme "http" or "https", a host and an optional port, no path.
bool IsOrigin(std::string_view origin) {
  // AllowedOrigin compares this text with the Origin header byte for byte, so the scheme must be
  // lower case here.
  const size_t scheme = origin.find("://");
  if (scheme == std::string_view::npos) return false;
  const std::string_view name = origin.substr(0, scheme), rest = origin.substr(scheme + 3);
  if ((name != "http" && name != "https") || rest.empty() || rest.size() > 255) return false;
  for (char c : rest) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

const char* HostUsage() {
  return "usage: nkhost --source ALIAS=DATASOURCE [--source ...] [--port N] "
         "[--viewer DIR] [--cesium DIR] [--lists DIR] [--allow-origin ORIGIN]\n"
         "  Serves the data sources' tiles on http://127.0.0.1:N/tiles/ALIAS/... and, with\n"
         "  --viewer and --cesium, a viewer page on http://127.0.0.1:N/viewer/?source=ALIAS.\n"
         "  --lists DIR keeps the sources' object lists (DIR/objlists, with its config.json\n"
         "  naming the display-name field) and saved query configurations (DIR/queries).\n"
         "  --port 0 picks a free port; the address is printed once the host listens.\n"
         "  Pages of any origin may read the answers unless --allow-origin names the one\n"
         "  that may (for example https://maps.example.org).\n";
}

// Fills options as it reads, so after a false return they may be partly set and only error is
// meaningful. Each option takes exactly one value; when a folder, port or origin is repeated, the
// last one wins.
bool ParseHostOptions(int argc, char** argv, HostOptions& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Tested before the name is looked at, so a lone unknown option at the end is reported as
    // missing its value.
    if (i + 1 >= argc) {
      error = "missing value after " + std::string(arg);
      return false;
    }
    const std::string value = argv[++i];
    if (arg == "--port") {
      char* end = nullptr;
      const long port = std::strtol(value.c_str(), &end, 10);
      // The first test catches an empty or non-numeric value, the second trailing text such as
      // "80x". A number too large for long is clamped by strtol and then fails the range test.
      if (end == value.c_str() || *end != 0 || port < 0 || port > 65535) {
        error = "bad port " + value;
        return false;
      }
      options.port = static_cast<int>(port);
    } else if (arg == "--source") {
      const size_t eq = value.find('=');
      HostSource source;
      // Only the first '=' splits: "city=/data/a=b" gives alias "city" and data source
      // "/data/a=b". Without one the value serves as both, so it must then pass the alias rule
      // itself.
      source.alias = eq == std::string::npos ? value : value.substr(0, eq);
      source.dataSource = eq == std::string::npos ? value : value.substr(eq + 1);
      if (!IsPlainAlias(source.alias) || source.dataSource.empty()) {
        error = "bad source " + value + " (the alias takes letters, digits, '_' and '-')";
        return false;
      }
      // Aliases are compared with case, so "City" and "city" may stand side by side.
      for (const HostSource& other : options.sources)
        if (other.alias == source.alias) {
          error = "alias given twice: " + source.alias;
          return false;
        }
      options.sources.push_back(source);
    } else if (arg == "--viewer") {
      options.viewerDir = value;
    } else if (arg == "--cesium") {
      options.cesiumDir = value;
    } else if (arg == "--lists") {
      options.listsDir = value;
    } else if (arg == "--allow-origin") {
      if (value != "*" && !IsOrigin(value)) {
        error = "bad origin " + value + " (scheme://host[:port], or *)";
        return false;
      }
      options.allowedOrigin = value;
    } else {
      error = "unknown option " + std::string(arg);
      return false;
    }
  }
  if (options.sources.empty()) {
    error = "no --source given";
    return false;
  }
  return true;
}

}  // namespace nkhost
