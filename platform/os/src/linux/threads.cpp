// Thread and process ids. The thread id is cached per thread; a forked child clears the cache of
// its one thread, which would otherwise answer the parent's id.
#include <pthread.h>
#include <unistd.h>

#include "nkos/NkOs.h"

namespace nkos {
namespace {
thread_local uint32_t t_tid = 0;

void ClearTidInChild() {
  t_tid = 0;
}

[[maybe_unused]] const bool g_atForkRegistered = [] {
  pthread_atfork(nullptr, nullptr, ClearTidInChild);
  return true;
}();
}  // namespace

uint32_t CurrentThreadId() {
  if (t_tid == 0) t_tid = static_cast<uint32_t>(::gettid());
  return t_tid;
}

uint32_t CurrentProcessId() {
  return static_cast<uint32_t>(::getpid());
}
}  // namespace nkos
