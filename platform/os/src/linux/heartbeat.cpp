// The heartbeat thread (sets a named semaphore every period for the life of the process) and the
// unlinking of the log board's names at normal exit. Both live in NorkaFCU, which the host links
// directly, so unloading a library that started them never leaves a thread in unmapped code.
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "nkos/NkOs.h"
#include "nkos/NkOsShm.h"

namespace nkos {
namespace {
struct ExitNames {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> names;  // shared memory, semaphore
};

// Never destroyed, so the exit handler and late callers never meet a dead object.
ExitNames& TheExitNames() {
  static auto* names = new ExitNames;
  return *names;
}

void UnlinkRegisteredNames() {
  ExitNames& n = TheExitNames();
  std::lock_guard lock(n.mutex);
  for (const auto& [shm, sem] : n.names) {
    if (!shm.empty()) SharedMemory::Unlink(shm);
    if (!sem.empty()) NamedSemaphore::Unlink(sem);
  }
  n.names.clear();
}
}  // namespace

void StartHeartbeat(std::string_view semaphoreName, uint32_t periodMs) {
  std::unique_ptr<NamedSemaphore> sem = NamedSemaphore::Open(semaphoreName);
  if (!sem) {
    DebugOutput("StartHeartbeat: cannot open the semaphore " + std::string(semaphoreName));
    return;
  }
  const uint32_t period = periodMs == 0 ? 1 : periodMs;  // a zero period would spin
  try {
    // The thread owns the semaphore from here on and runs until the process exits.
    NamedSemaphore* s = sem.get();
    std::thread beat([s, period] {
      for (;;) {
        s->Set();
        Sleep(period);
      }
    });
    sem.release();
    beat.detach();
  } catch (const std::system_error& e) {
    SetLastError(FromErrno(e.code().value()));
    DebugOutput("StartHeartbeat: cannot start the thread");
  }
}

void UnlinkAtExit(std::string_view shmName, std::string_view semaphoreName) {
  static const bool registered = [] {
    std::atexit(UnlinkRegisteredNames);
    return true;
  }();
  (void)registered;
  ExitNames& n = TheExitNames();
  std::lock_guard lock(n.mutex);
  n.names.emplace_back(std::string(shmName), std::string(semaphoreName));
}
}  // namespace nkos
