// Starting programs hidden (posix_spawn), waiting for them, and the reaper thread that collects
// the exit of every detached child so none stays a zombie.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "monotonic.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsProcess.h"

extern char** environ;

namespace nkos {
namespace {
// Polls only our own detached children (waitpid by pid), never other children of the host.
struct Reaper {
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<pid_t> pids;
  bool started = false;
};

constexpr uint32_t kReapPollMs = 50;

Reaper& TheReaper() {
  static auto* reaper = [] {
    auto* r = new Reaper;  // never destroyed: its thread runs until the process exits
    // A forked child has no reaper thread and none of these children: it starts afresh.
    pthread_atfork([] { TheReaper().mutex.lock(); }, [] { TheReaper().mutex.unlock(); },
                   [] {
                     Reaper& c = TheReaper();
                     c.pids.clear();
                     c.started = false;
                     c.mutex.unlock();
                   });
    return r;
  }();
  return *reaper;
}

void ReapLoop(Reaper* r) {
  std::unique_lock lock(r->mutex);
  for (;;) {
    r->wake.wait(lock, [r] { return !r->pids.empty(); });
    for (size_t i = 0; i < r->pids.size();) {
      int status = 0;
      const pid_t got = ::waitpid(r->pids[i], &status, WNOHANG);
      // ECHILD: reaped already (a host that ignores SIGCHLD lets the kernel do it).
      if (got == r->pids[i] || (got < 0 && errno == ECHILD)) {
        r->pids[i] = r->pids.back();
        r->pids.pop_back();
      } else {
        ++i;
      }
    }
    lock.unlock();
    Sleep(kReapPollMs);
    lock.lock();
  }
}

void HandToReaper(pid_t pid) {
  Reaper& r = TheReaper();
  std::lock_guard lock(r.mutex);
  r.pids.push_back(pid);
  if (!r.started) {
    try {
      std::thread(ReapLoop, &r).detach();
      r.started = true;
    } catch (const std::system_error&) {
      // The child still runs; it stays a zombie until a later start gets the reaper going.
      DebugOutput("SpawnDetached: cannot start the reaper thread");
    }
  }
  r.wake.notify_one();
}

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnActions() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnActions() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
};

bool HasNul(const std::string& s) {
  return s.find('\0') != std::string::npos;
}

// Hidden start: no console streams, no inherited descriptors, own session, default signals.
bool Spawn(const SpawnSpec& s, pid_t* pidOut) {
  if (s.program.empty() || HasNul(s.program) || HasNul(s.cwd)) {
    SetLastError(s.program.empty() ? 2 : 87);
    return false;
  }
  std::vector<char*> argv;
  argv.reserve(s.args.size() + 2);
  argv.push_back(const_cast<char*>(s.program.c_str()));
  for (const std::string& a : s.args) {
    if (HasNul(a)) {
      SetLastError(87);
      return false;
    }
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);

  SpawnActions sa;
  int rc = posix_spawn_file_actions_addopen(&sa.actions, 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_addopen(&sa.actions, 1, "/dev/null", O_WRONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_addopen(&sa.actions, 2, "/dev/null", O_WRONLY, 0);
  if (rc == 0 && !s.cwd.empty()) {
    rc = posix_spawn_file_actions_addchdir_np(&sa.actions, s.cwd.c_str());
  }
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&sa.actions, 3);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  if (rc == 0) {
    rc = posix_spawnattr_setflags(
        &sa.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  if (rc == 0) rc = posix_spawnattr_setsigmask(&sa.attr, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&sa.attr, &all);
  pid_t pid = 0;
  if (rc == 0)
    rc = posix_spawn(&pid, s.program.c_str(), &sa.actions, &sa.attr, argv.data(), environ);
  if (rc != 0) {
    SetLastError(FromErrno(rc));  // ENOENT 2, EACCES 5, ENOMEM/EAGAIN 8, ENOEXEC 193
    return false;
  }
  *pidOut = pid;
  return true;
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

enum class WaitResult { Ended, TimedOut, Failed };

// Polls for the child's exit until the deadline (monotonic ns).
WaitResult WaitUntil(pid_t pid, uint64_t deadline, int* status) {
  uint32_t pause = 1;
  for (;;) {
    const pid_t got = ::waitpid(pid, status, WNOHANG);
    if (got == pid) return WaitResult::Ended;
    if (got < 0 && errno != EINTR) return WaitResult::Failed;
    const uint32_t left = detail::MsUntil(deadline);
    if (left == 0) return WaitResult::TimedOut;
    Sleep(std::min(pause, left));
    pause = std::min<uint32_t>(pause * 2, 20);
  }
}

uint64_t DeadlineAfter(uint32_t ms) {
  return detail::MonotonicNs() + uint64_t{ms} * 1000000u;
}
}  // namespace

bool SpawnDetached(const SpawnSpec& s, uint32_t* pid) {
  pid_t child = 0;
  if (!Spawn(s, &child)) return false;
  HandToReaper(child);
  if (pid != nullptr) *pid = static_cast<uint32_t>(child);
  return true;
}

bool RunAndWait(const SpawnSpec& s, uint32_t timeoutMs, int* exitCode) {
  pid_t child = 0;
  if (!Spawn(s, &child)) return false;
  int status = 0;
  WaitResult result = WaitResult::Ended;
  if (timeoutMs == kInfinite) {
    while (::waitpid(child, &status, 0) < 0) {
      if (errno != EINTR) {
        result = WaitResult::Failed;
        break;
      }
    }
  } else {
    result = WaitUntil(child, DeadlineAfter(timeoutMs), &status);
  }
  if (result == WaitResult::Failed) {
    // Exit status lost (a host that ignores SIGCHLD has the kernel reap the child).
    SetLastError(FromErrno(errno));
    return false;
  }
  if (result == WaitResult::TimedOut) {
    ::kill(child, SIGTERM);
    if (WaitUntil(child, DeadlineAfter(5000), &status) == WaitResult::TimedOut) {
      ::kill(child, SIGKILL);
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }
    if (exitCode != nullptr) *exitCode = ExitCodeOf(status);
    SetLastError(1460);
    return false;
  }
  if (exitCode != nullptr) *exitCode = ExitCodeOf(status);
  return true;
}
}  // namespace nkos
