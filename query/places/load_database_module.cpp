// Loading libRaZuzOR.so: the module handle and the two entry points are kept for the process.
// Searches on several threads may come here at once, so the state is kept under one lock.
#include <mutex>
#include <string>

#include "nkcore/process.h"
#include "nkfcu/NkString.h"
#include "nkos/NkOsModule.h"
#include "places/DatabaseModule.h"

namespace nkquery {
namespace {

std::mutex g_lock;
void* g_module = nullptr;
NkConnectionOleDBFn g_connect = nullptr;
NkGetOleDBSessionFn g_session = nullptr;

}  // namespace

bool LoadDatabaseModule(DatabaseModule& module, const NkWChar** errorText) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_module == nullptr) {
    const std::string path = CNkString(nkGetInstallPath()).ToUtf8() + kRaZuzORModuleName;
    g_module = nkos::LoadModule(path);
    if (g_module == nullptr) {
      *errorText = u"加载RaZuzOR.dll错误";
      return false;
    }
  }
  if (g_connect == nullptr) {
    g_connect = reinterpret_cast<NkConnectionOleDBFn>(
        nkos::GetModuleSymbol(g_module, kNkConnectionOleDBSymbol));
    if (g_connect == nullptr) {
      *errorText = u"加载nkConnectionOleDB_A错误";
      return false;
    }
  }
  if (g_session == nullptr) {
    g_session = reinterpret_cast<NkGetOleDBSessionFn>(
        nkos::GetModuleSymbol(g_module, kNkGetOleDBSessionSymbol));
    if (g_session == nullptr) {
      *errorText = u"加载nkGetOleDBSession错误";
      return false;
    }
  }
  module.connect = g_connect;
  module.session = g_session;
  return true;
}

}  // namespace nkquery
