// Reports on the core's connection pool and the reload of its data-source registry.
#pragma once
#include <cstdint>

namespace nktiles {

constexpr int kConnectionNameUnits = 33;  // the caller's name buffer: 32 bytes and a NUL

// The number of connections of all threads in the pool.
int GetConnectionCount();
// The connection at index in creation order: its data-source name (ANSI, cut to 32 bytes at a
// whole character, then a NUL), owner thread id, tick of its last use and number of holders
// outside the pool. False, writing nothing, when the pool has no connection there. Every
// out-pointer may be NULL.
bool GetConnectionInfo(int index, char* dataSource, uint32_t* threadId, uint32_t* lastUsed,
                       uint32_t* refs);
// Reloads the registry file; false when a changed file does not parse (the old one stays).
bool ReloadDataSources();

}  // namespace nktiles
