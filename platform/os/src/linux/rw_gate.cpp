// RwGate: a reader/writer gate shared by the threads of a process and by processes. Inside the
// process a mutex and condition variable count shared holders and waiting writers (a waiting
// writer stops new readers, so a stream of readers cannot starve it). Across processes the
// process holds one lock-file descriptor: LOCK_SH from its first reader to its last, LOCK_EX
// while one of its writers is inside.
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "lock_files.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsLock.h"

namespace nkos {
struct RwGate::Impl {
  std::u16string name;
  std::mutex mutex;
  std::condition_variable changed;
  int fd = -1;
  int sharedCount = 0;  // shared holders inside, in this process
  int waitingWriters = 0;
  bool writerInside = false;  // holds the in-process side exclusively (and then the file)
  bool fileSharing = false;   // the first reader is taking LOCK_SH; others wait for the outcome

  // Opens the lock file on first use (and again after a failed open); under mutex.
  bool EnsureFd() {
    if (fd < 0) fd = detail::OpenLockFile(name);
    return fd >= 0;
  }
};

namespace {
using Clock = std::chrono::steady_clock;

struct Registry {
  std::mutex mutex;
  std::map<std::u16string, std::pair<RwGate*, RwGate::Impl*>, std::less<>> gates;
};

void PrepareFork();
void ParentAfterFork();
void ChildAfterFork();

Registry& TheRegistry() {
  static auto* registry = [] {
    auto* r = new Registry;  // gates live for the process; so does their registry
    pthread_atfork(PrepareFork, ParentAfterFork, ChildAfterFork);
    return r;
  }();
  return *registry;
}

// A forked child inherits the parent's descriptors, and with them the parent's flock state: it
// must open its own lock files and start with no holders. Every mutex is taken around the fork
// so the child never inherits one locked by a thread it does not have.
void PrepareFork() {
  Registry& r = TheRegistry();
  r.mutex.lock();
  for (auto& entry : r.gates) entry.second.second->mutex.lock();
}

void ParentAfterFork() {
  Registry& r = TheRegistry();
  for (auto& entry : r.gates) entry.second.second->mutex.unlock();
  r.mutex.unlock();
}

void ChildAfterFork() {
  Registry& r = TheRegistry();
  for (auto& entry : r.gates) {
    RwGate::Impl& g = *entry.second.second;
    if (g.fd >= 0) ::close(g.fd);  // closing our copy leaves the parent's lock alone
    g.fd = -1;
    g.sharedCount = 0;
    g.waitingWriters = 0;
    g.writerInside = false;
    g.fileSharing = false;
    g.mutex.unlock();
  }
  r.mutex.unlock();
}

// Waits on the gate's condition until pred holds; false when the time-out runs out first.
template <class Pred>
bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t timeoutMs,
             Clock::time_point deadline, Pred pred) {
  if (timeoutMs == kInfinite) {
    cv.wait(lock, pred);
    return true;
  }
  return cv.wait_until(lock, deadline, pred);
}

// Rounded up, so the file wait never ends before the caller's deadline.
uint32_t RemainingMs(uint32_t timeoutMs, Clock::time_point deadline) {
  if (timeoutMs == kInfinite) return kInfinite;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<uint32_t>(left.count()) : 0;
}
}  // namespace

RwGate::RwGate(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
RwGate::~RwGate() = default;

RwGate& RwGate::Get(std::u16string_view name) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.gates.find(name);
  if (it != r.gates.end()) return *it->second.first;
  auto impl = std::make_unique<Impl>();
  impl->name.assign(name);
  Impl* state = impl.get();
  auto* gate = new RwGate(std::move(impl));
  r.gates.emplace(std::u16string(name), std::make_pair(gate, state));
  return *gate;
}

bool RwGate::LockShared(uint32_t timeoutMs) {
  Impl& g = *m_impl;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock lock(g.mutex);
  const bool open = WaitFor(lock, g.changed, timeoutMs, deadline, [&] {
    return !g.writerInside && g.waitingWriters == 0 && !g.fileSharing;
  });
  if (!open) {
    SetLastError(1460);
    return false;
  }
  if (g.sharedCount > 0) {
    ++g.sharedCount;
    return true;
  }
  // First reader of the process: take the file shared without holding the mutex, so other
  // threads keep their own time-outs meanwhile.
  if (!g.EnsureFd()) return false;
  g.fileSharing = true;
  const int fd = g.fd;
  lock.unlock();
  const bool got = detail::FlockWithTimeout(fd, LOCK_SH, RemainingMs(timeoutMs, deadline));
  const uint32_t error = GetLastError();
  lock.lock();
  g.fileSharing = false;
  if (got) g.sharedCount = 1;
  g.changed.notify_all();
  if (!got) SetLastError(error);
  return got;
}

void RwGate::UnlockShared() {
  Impl& g = *m_impl;
  std::lock_guard lock(g.mutex);
  if (g.sharedCount <= 0) return;
  if (--g.sharedCount == 0) {
    ::flock(g.fd, LOCK_UN);
    g.changed.notify_all();
  }
}

bool RwGate::LockExclusive(uint32_t timeoutMs) {
  Impl& g = *m_impl;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock lock(g.mutex);
  ++g.waitingWriters;
  const bool free = WaitFor(lock, g.changed, timeoutMs, deadline, [&] {
    return !g.writerInside && g.sharedCount == 0 && !g.fileSharing;
  });
  --g.waitingWriters;
  if (!free) {
    g.changed.notify_all();  // readers held back by this writer may go on
    SetLastError(1460);
    return false;
  }
  if (!g.EnsureFd()) {
    g.changed.notify_all();
    return false;
  }
  // Inside exclusively in this process; now the other processes.
  g.writerInside = true;
  const int fd = g.fd;
  lock.unlock();
  if (detail::FlockWithTimeout(fd, LOCK_EX, RemainingMs(timeoutMs, deadline))) return true;
  const uint32_t error = GetLastError();
  lock.lock();
  g.writerInside = false;
  g.changed.notify_all();
  SetLastError(error);
  return false;
}

void RwGate::UnlockExclusive() {
  Impl& g = *m_impl;
  std::lock_guard lock(g.mutex);
  if (!g.writerInside) return;
  ::flock(g.fd, LOCK_UN);
  g.writerInside = false;
  g.changed.notify_all();
}
}  // namespace nkos
