// The pool's connections as the host sees them, and the registry reload.
#include "nkcore/datasources.h"
#include "nkcore/pool.h"
#include "nkfcu/NkString.h"
#include "nkframe/Replies.h"
#include "nktiles/DataSourceQueries.h"

namespace nktiles {
namespace {
// Holds the pool's lock for one look at its list.
class PoolLock {
 public:
  explicit PoolLock(CConnectionPool* pool) : m_pool(pool) { m_pool->Lock(); }
  ~PoolLock() { m_pool->Unlock(); }
  PoolLock(const PoolLock&) = delete;
  PoolLock& operator=(const PoolLock&) = delete;

 private:
  CConnectionPool* m_pool;
};
}  // namespace

int GetConnectionCount() {
  return CConnectionPool::CreateInstance(true)->Count();
}

bool GetConnectionInfo(int index, char* dataSource, uint32_t* threadId, uint32_t* lastUsed,
                       uint32_t* refs) {
  CConnectionPool* pool = CConnectionPool::CreateInstance(true);
  PoolLock lock(pool);
  CNkThreadDBDataSource* item = pool->Item(index, false);  // borrowed while the lock is held
  if (item == nullptr) return false;
  if (dataSource != nullptr)
    nkframe::CopyTruncatedAnsi(dataSource, kConnectionNameUnits,
                               CNkString(item->DataSource()).ToAnsi().c_str());
  if (threadId != nullptr) *threadId = item->ThreadId();
  if (lastUsed != nullptr) *lastUsed = item->LastUsedTime();
  if (refs != nullptr) {
    // The pool holds two references of its own; a count below that would wrap.
    int32_t outside = item->GetRefCount() - 2;
    *refs = outside > 0 ? static_cast<uint32_t>(outside) : 0;
  }
  return true;
}

bool ReloadDataSources() {
  return CNkDataSources::GetInstance()->Reload();
}

}  // namespace nktiles
