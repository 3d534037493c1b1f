// The cross-process lock of one collection of the store (the JSON document, the images or the
// files of one depot, project and app). A lock that cannot be had fails the operation: nothing
// runs unlocked.
#pragma once
#include "answers/Answers.h"
#include "names/LockNames.h"
#include "nkframe/CNamedEventLock.h"

namespace nkworkspace {

inline constexpr uint32_t kStoreLockTimeoutMs = 20000;

class StoreLock {
 public:
  // Error 14 when the lock cannot be opened or the wait times out.
  MaybeFailure Acquire(const char* depot, const char* prjCode, const char* app, StoreKind kind,
                       uint32_t timeoutMs = kStoreLockTimeoutMs);
  void Release() { m_lock.Release(); }

 private:
  CNamedEventLock m_lock{true};
};

}  // namespace nkworkspace
