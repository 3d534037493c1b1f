// The lock folder and lock-file names shared by NamedLock and RwGate.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace nkos::detail {
// Opens (creating when missing) the lock file of a name; -1 with the last error set on failure.
int OpenLockFile(std::u16string_view name);
// Polls flock(op | LOCK_NB) until it succeeds or the time-out runs out (kInfinite blocks).
// False with the last error set: 1460 on time-out.
bool FlockWithTimeout(int fd, int op, uint32_t timeoutMs);
}  // namespace nkos::detail
