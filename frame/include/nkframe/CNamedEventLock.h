// CNamedEventLock serialises work on one named resource across threads and processes. The name
// stands for the resource, so every holder of every process that names it shares one lock (a
// named lock of the OS layer: released by the system when its process dies). A holder belongs to
// one call on one thread and is not re-entrant.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "nkos/NkOs.h"
#include "nkos/NkOsLock.h"

class CNamedEventLock {
 public:
  static constexpr uint32_t kNoTimeout = nkos::kInfinite;

  explicit CNamedEventLock(bool releaseOnDestroy = true) : m_releaseOnDestroy(releaseOnDestroy) {}
  // Releases when releaseOnDestroy and locked are both set, then closes.
  ~CNamedEventLock();
  CNamedEventLock(const CNamedEventLock&) = delete;
  CNamedEventLock& operator=(const CNamedEventLock&) = delete;

  // Opens the lock of `name` when none is open, then waits for it at most timeoutMs unless this
  // holder already has it. Answers whether the lock is held: false when the lock could not be
  // opened or the wait timed out, and the owner must then not touch the resource.
  bool Acquire(std::u16string_view name, uint32_t timeoutMs = kNoTimeout);
  // Gives the lock back when it is held by this holder.
  void Release();
  bool IsHeld() const { return m_locked; }
  void SetReleaseOnDestroy(bool on) { m_releaseOnDestroy = on; }

 private:
  std::unique_ptr<nkos::NamedLock> m_event;  // NULL when none could be opened
  bool m_locked = false;
  bool m_releaseOnDestroy;
};
