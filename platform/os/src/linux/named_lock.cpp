// NamedLock: flock(LOCK_EX) on the name's lock file, behind a mutex of the process. Each process
// keeps one open file description per name, so a holder costs no open and close; holders inside
// the process take turns on the mutex first (flock alone would not part two holders of one open
// file), and the kernel frees the lock of a holder whose process dies.
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

#include "lock_files.h"
#include "monotonic.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsLock.h"

namespace nkos {
namespace detail {
struct LockEntry {
  std::u16string name;
  // The turn of the process: one holder at a time has it, and it alone uses fd.
  std::mutex turnMutex;
  std::condition_variable turnFree;
  bool taken = false;
  int fd = -1;
  int users = 0;                         // NamedLock objects open on it; under the table mutex
  std::list<LockEntry*>::iterator idle;  // its place among the idle entries when users is 0
};
}  // namespace detail

namespace {
using detail::LockEntry;

// Idle lock files kept open; past this the longest idle is closed, so a process that names many
// resources does not run out of descriptors.
constexpr size_t kKeptIdle = 64;

struct LockTable {
  std::mutex mutex;
  std::unordered_map<std::u16string, LockEntry*> entries;
  std::list<LockEntry*> idle;  // most recently used first
};

LockTable* g_table = nullptr;

// A child made by fork shares its parent's open files: had it kept the table, its flock would
// not exclude the parent's. It starts a table of its own and leaves the copied one alone (its
// mutexes and turns may have been held by threads that did not come along).
void ForgetInheritedTable() {
  g_table = new LockTable;
}

// Never destroyed: threads that still take locks while the process exits must find it.
LockTable& Table() {
  static const bool made = [] {
    g_table = new LockTable;
    ::pthread_atfork(nullptr, nullptr, ForgetInheritedTable);
    return true;
  }();
  (void)made;
  return *g_table;
}

bool TakeTurn(LockEntry& e, uint32_t timeoutMs) {
  std::unique_lock hold(e.turnMutex);
  const auto free = [&e] { return !e.taken; };
  if (timeoutMs == kInfinite) {
    e.turnFree.wait(hold, free);
  } else if (!e.turnFree.wait_for(hold, std::chrono::milliseconds(timeoutMs), free)) {
    return false;
  }
  e.taken = true;
  return true;
}

void GiveTurn(LockEntry& e) {
  {
    std::lock_guard hold(e.turnMutex);
    e.taken = false;
  }
  e.turnFree.notify_one();
}

bool FileWasRemoved(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) != 0 || st.st_nlink == 0;
}
}  // namespace

std::unique_ptr<NamedLock> NamedLock::Open(std::u16string_view name) {
  if (name.empty()) {
    SetLastError(87);
    return nullptr;
  }
  LockTable& table = Table();
  std::lock_guard hold(table.mutex);
  const std::u16string key(name);
  auto found = table.entries.find(key);
  LockEntry* entry = nullptr;
  if (found != table.entries.end()) {
    entry = found->second;
    if (entry->users == 0) table.idle.erase(entry->idle);
  } else {
    const int fd = detail::OpenLockFile(name);
    if (fd < 0) return nullptr;
    entry = new LockEntry;
    entry->name = key;
    entry->fd = fd;
    table.entries.emplace(key, entry);
  }
  ++entry->users;
  return std::unique_ptr<NamedLock>(new NamedLock(entry));
}

bool NamedLock::Acquire(uint32_t timeoutMs) {
  if (m_held) return true;
  const uint64_t deadline = detail::MonotonicNs() + uint64_t{timeoutMs} * 1000000u;
  if (!TakeTurn(*m_entry, timeoutMs)) {
    SetLastError(1460);
    return false;
  }
  for (;;) {
    const uint32_t left = timeoutMs == kInfinite ? kInfinite : detail::MsUntil(deadline);
    if (!detail::FlockWithTimeout(m_entry->fd, LOCK_EX, left)) {
      GiveTurn(*m_entry);
      return false;
    }
    if (!FileWasRemoved(m_entry->fd)) break;
    // Someone removed the lock file (a clean-up of the temporary folder): a newcomer would lock
    // a new file, so this process moves to that one as well.
    const int fresh = detail::OpenLockFile(m_entry->name);
    if (fresh < 0) {
      ::flock(m_entry->fd, LOCK_UN);
      GiveTurn(*m_entry);
      return false;
    }
    ::close(m_entry->fd);
    m_entry->fd = fresh;
  }
  m_held = true;
  return true;
}

void NamedLock::Release() {
  if (!m_held) return;
  ::flock(m_entry->fd, LOCK_UN);
  m_held = false;
  GiveTurn(*m_entry);
}

NamedLock::~NamedLock() {
  Release();
  LockTable& table = Table();
  std::lock_guard hold(table.mutex);
  // An entry of the table a fork left behind is not this table's to keep or close.
  const auto found = table.entries.find(m_entry->name);
  if (found == table.entries.end() || found->second != m_entry) return;
  if (--m_entry->users > 0) return;
  table.idle.push_front(m_entry);
  m_entry->idle = table.idle.begin();
  while (table.idle.size() > kKeptIdle) {
    LockEntry* oldest = table.idle.back();
    table.idle.pop_back();
    table.entries.erase(oldest->name);
    ::close(oldest->fd);
    delete oldest;
  }
}
}  // namespace nkos
