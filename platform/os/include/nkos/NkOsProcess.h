// OS layer: starting, finding and stopping processes.
#pragma once
#include <string>
#include <vector>

#include "nkfcu/NkTypes.h"

namespace nkos {
struct SpawnSpec {
  std::string program;            // UTF-8 path
  std::vector<std::string> args;  // after argv[0]
  std::string cwd;
};
NKFCU_API bool SpawnDetached(const SpawnSpec& s, uint32_t* pid = nullptr);
NKFCU_API bool RunAndWait(const SpawnSpec& s, uint32_t timeoutMs, int* exitCode);
NKFCU_API std::vector<uint32_t> FindProcessesByImageName(std::u16string_view name, bool ignoreCase);
NKFCU_API bool TerminateProcess(uint32_t pid);
NKFCU_API bool GetProcessTcpPort(uint32_t pid, uint16_t* port);
}  // namespace nkos
