// The install folder of the programs.
#include "ProgramFolder.h"

#include <cstdlib>
#include <filesystem>

#include "nkos/NkOsFile.h"

// A relative NORKA_HOME is resolved against the current folder, or kept as given if that fails.
// Callers append names directly, so the result must end with a slash.
std::string InstallFolder() {
  std::string folder;
  if (const char* home = std::getenv("NORKA_HOME"); home != nullptr && *home != 0) {
    std::error_code ec;
    folder = std::filesystem::absolute(home, ec).string();
    if (ec) folder = home;
  } else {
    std::string exe;
    if (!nkos::RealPath("/proc/self/exe", exe)) return "";
    folder = std::filesystem::path(exe).parent_path().string();
  }
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}
