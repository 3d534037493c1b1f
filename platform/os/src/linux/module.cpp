// Loading shared objects at run time and finding the folder of the object that holds an address.
// Modules are never unloaded: code of an unloaded module could still be on some thread's stack.
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "nkos/NkOs.h"
#include "nkos/NkOsModule.h"

namespace nkos {
namespace {
void ReportDlError(std::string_view what) {
  const char* text = dlerror();
  if (!DebugEnabled()) return;
  std::string line(what);
  if (text != nullptr) {
    line += ": ";
    line += text;
  }
  DebugOutput(line);
}

std::string FolderOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}
}  // namespace

void* LoadModule(std::string_view path) {
  const std::string p(path);
  if (p.empty() || p.find('\0') != std::string::npos) {
    SetLastError(126);
    return nullptr;
  }
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) {
    SetLastError(126);  // the module file is missing
    return nullptr;
  }
  void* module = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    SetLastError(193);  // present but not loadable (not an object, wrong machine, missing needs)
    ReportDlError("LoadModule " + p);
  }
  return module;
}

void* GetModuleSymbol(void* module, const char* name) {
  if (module == nullptr || name == nullptr) {
    SetLastError(87);  // dlsym(NULL) would search the global scope instead
    return nullptr;
  }
  dlerror();
  void* sym = dlsym(module, name);
  if (sym == nullptr) {
    SetLastError(127);
    ReportDlError(std::string("GetModuleSymbol ") + name);
  }
  return sym;
}

std::string ModuleFolderOf(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (address == nullptr ||
      dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
      map == nullptr || map->l_name == nullptr) {
    return {};
  }
  std::string file = map->l_name;
  // The main program's entry has no name; its file is the one the kernel started.
  if (file.empty()) {
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    file.assign(exe, static_cast<size_t>(n));
  }
  char resolved[PATH_MAX];
  if (::realpath(file.c_str(), resolved) == nullptr) return {};
  return FolderOf(resolved);
}
}  // namespace nkos
