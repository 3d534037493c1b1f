// Taking a collection's lock.
#include "nkframe/ErrorCodes.h"
#include "store/StoreLock.h"

namespace nkworkspace {

// Waits up to timeoutMs for the lock whose name is built from the other four arguments; a caller
// must heed the returned failure before touching the data.
MaybeFailure StoreLock::Acquire(const char* depot, const char* prjCode, const char* app,
                                StoreKind kind, uint32_t timeoutMs) {
  if (m_lock.Acquire(MakePrjLockName(depot, prjCode, app, kind), timeoutMs)) return std::nullopt;
  return Failure{nkframe::kErrIo, u"项目数据被锁定，请稍后重试"};
}

}  // namespace nkworkspace
