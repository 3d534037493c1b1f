// The table of per-thread throughput records, keyed and ordered by thread id, with the switch
// that the first registration turns on. The library keeps one for the process (created at load,
// freed at unload); the free functions below work on it.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>

#include "statistics/CThreadStatistics.h"

namespace nktiles {

class CStatisticsTable {
 public:
  // Switches statistics on; adds an empty record for the id when it has none.
  void InitThread(uint32_t threadId);
  // Reports of thread `threadId` at tick `now`; only that thread may report under its id.
  // Nothing happens while statistics are off or when the id has no record.
  void ReportServed(uint32_t threadId, uint32_t now, uint32_t bytes, uint32_t ms, bool fromCache);
  void ReportSent(uint32_t threadId, uint32_t now, uint32_t bytes, uint32_t ms);
  // Entry i of each of the twelve arrays (at least n entries each, none NULL) from the i-th record
  // in thread-id order; entries without a record are 0. n <= 0 writes nothing.
  void GetInfo(int n, uint32_t* const arrays[kStatisticsFigureCount]) const;
  bool Enabled() const { return m_enabled.load(std::memory_order_relaxed); }

 private:
  CThreadStatistics* Find(uint32_t threadId) const;  // under the shared lock

  // Insertion takes it exclusively, lookups and reading share it.
  mutable std::shared_mutex m_lock;
  std::map<uint32_t, std::unique_ptr<CThreadStatistics>> m_records;
  std::atomic<bool> m_enabled{false};
};

}  // namespace nktiles
