// nkGetInstallPath: the install folder, found once per process. NORKA_HOME wins (made absolute);
// otherwise the folder of libNorkaCore.so itself.
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "common/text.h"
#include "nkcore/process.h"
#include "nkos/NkOsModule.h"

namespace {

std::u16string FindInstallPath() {
  std::string path;
  if (const char* home = std::getenv("NORKA_HOME"); home != nullptr && *home != '\0') {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(home), ec);
    path = (ec ? std::filesystem::path(home) : p).lexically_normal().generic_string();
  } else {
    path = nkos::ModuleFolderOf(reinterpret_cast<const void*>(&nkGetInstallPath));
  }
  if (path.empty()) {
    std::error_code ec;
    path = std::filesystem::current_path(ec).generic_string();
  }
  if (path.empty() || path.back() != '/') path.push_back('/');
  return nkcore::U16(path);
}

}  // namespace

extern "C" const NkWChar* nkGetInstallPath(void) {
  static std::once_flag once;
  static std::u16string* path = nullptr;  // never freed: the pointer is handed out for good
  std::call_once(once, [] { path = new std::u16string(FindInstallPath()); });
  return path->c_str();
}
