// Loading libNorkaDraco.so once per process. Concurrent first callers wait in std::call_once
// for the one load; a failure is kept, with its reason, for the life of the process.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "draco/DracoCompression.h"
#include "nkcore/process.h"
#include "nkfcu/NkString.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsModule.h"

namespace nktiles {
namespace {

// Resolves the encoder function from the module beside the installation and hands the same pointer
// to later callers. The load runs once under a once flag and leaves behind either the entry
// pointer or an error text. Callers ask for the pointer and, if it is null, may receive that text
// cut to their buffer.
constexpr size_t kErrorTextBytes = 512;

std::once_flag g_loadOnce;
std::atomic<NkMeshDracoEncodeExFn> g_entry{nullptr};
std::string g_errorText;  // written once inside the call_once, read after it

std::string HexCode(uint32_t code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", code);
  return buf;
}

// Leaves g_entry null on both failures, which is how LoadDracoEncoder recognises them. The module
// handle is not kept, and the module stays loaded because the entry points into it.
void Load() {
  const std::string path = CNkString(nkGetInstallPath()).ToUtf8() + kNorkaDracoModuleName;
  void* module = nkos::LoadModule(path);
  if (module == nullptr) {
    g_errorText = "Error(" + HexCode(nkos::GetLastError()) + "), Load " + path + " failed";
  } else if (void* fn = nkos::GetModuleSymbol(module, kNkMeshDracoEncodeExSymbol)) {
    g_entry.store(reinterpret_cast<NkMeshDracoEncodeExFn>(fn));
    return;
  } else {
    g_errorText = "Error(" + HexCode(nkos::GetLastError()) + "), Can't load fun " +
                  kNkMeshDracoEncodeExSymbol;
  }
  // Keeps 511 bytes at most, leaving one for the terminating NUL within the 512-byte limit.
  if (g_errorText.size() > kErrorTextBytes - 1) g_errorText.resize(kErrorTextBytes - 1);
  nkos::DebugOutput(g_errorText);
}

}  // namespace

NkMeshDracoEncodeExFn LoadDracoEncoder(char* errorText, int errorTextSize) {
  // Once the load has succeeded, callers return here without touching the once flag.
  if (NkMeshDracoEncodeExFn fn = g_entry.load()) return fn;
  std::call_once(g_loadOnce, Load);
  NkMeshDracoEncodeExFn fn = g_entry.load();
  if (fn == nullptr && errorText != nullptr && errorTextSize > 0) {
    const std::string text =
        g_errorText.empty() ? CNkString(u"加载NorkaDraco.dll失败").ToAnsi() : g_errorText;
    // One byte is held back for the NUL: a 100-byte buffer takes 99 bytes of text, a 2048-byte one
    // at most 511. The size is above zero here, so the subtraction cannot wrap.
    const size_t room = std::min<size_t>(static_cast<size_t>(errorTextSize), kErrorTextBytes) - 1;
    const size_t n = std::min(room, text.size());
    std::memcpy(errorText, text.data(), n);
    errorText[n] = 0;
  }
  return fn;
}

bool TestLoadDraco(char* msg, uint32_t msgSize) {
  // Capped before the cast, so a huge msgSize cannot turn negative; a size of 0 stays 0 and
  // nothing is written to msg.
  const int size = static_cast<int>(std::min<uint32_t>(msgSize, kErrorTextBytes));
  return LoadDracoEncoder(msg, size) != nullptr;
}

}  // namespace nktiles
