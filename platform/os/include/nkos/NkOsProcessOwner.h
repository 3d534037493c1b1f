// OS layer: whose a process is, and the port it listens on.
#pragma once
#include <cstdint>

#include "nkfcu/NkTypes.h"

namespace nkos {
// True when the process runs under this process's effective user id.
NKFCU_API bool IsOwnProcess(uint32_t pid);
// The local port of the first IPv4 TCP socket of the process in the listening state (rows in the
// order GetProcessTcpPort walks them). None: false with 1168.
NKFCU_API bool GetProcessListenPort(uint32_t pid, uint16_t* port);
}  // namespace nkos
