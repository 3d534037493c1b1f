// The table of per-thread records and the process's one table, which exists from load to unload.
#include <mutex>

#include "nkframe/Cleanups.h"
#include "nkos/NkOs.h"
#include "statistics/CStatisticsTable.h"

namespace nktiles {

// Keeps one record per registered thread and routes each report to the record of the thread that
// made it. The free functions at the end load the process's table pointer and do nothing when it
// is null; otherwise they pass the call on to the table. Registration alone changes the map, so it
// alone locks exclusively. Registering an id again keeps its record and totals.
void CStatisticsTable::InitThread(uint32_t threadId) {
  std::unique_lock hold(m_lock);
  m_enabled.store(true, std::memory_order_relaxed);
  auto& slot = m_records[threadId];
  if (!slot) slot = std::make_unique<CThreadStatistics>();
}

// Uses find rather than operator[], which would insert into the map while other threads share the
// lock.
CThreadStatistics* CStatisticsTable::Find(uint32_t threadId) const {
  auto it = m_records.find(threadId);
  return it == m_records.end() ? nullptr : it->second.get();
}

void CStatisticsTable::ReportServed(uint32_t threadId, uint32_t now, uint32_t bytes, uint32_t ms,
                                    bool fromCache) {
  if (!Enabled()) return;
  // Shared is enough although the record changes: the map does not, and a record is written only
  // by its own thread.
  std::shared_lock hold(m_lock);
  if (CThreadStatistics* record = Find(threadId)) record->AddServed(now, bytes, ms, fromCache);
}

void CStatisticsTable::ReportSent(uint32_t threadId, uint32_t now, uint32_t bytes, uint32_t ms) {
  if (!Enabled()) return;
  std::shared_lock hold(m_lock);
  if (CThreadStatistics* record = Find(threadId)) record->AddSent(now, bytes, ms);
}

void CStatisticsTable::GetInfo(int n, uint32_t* const arrays[kStatisticsFigureCount]) const {
  if (n <= 0) return;
  std::shared_lock hold(m_lock);
  auto it = m_records.begin();
  // With records for ids 7 and 12 and n = 3, entries 0 and 1 come from them and entry 2 is 0.
  // Records beyond n are skipped.
  for (int i = 0; i < n; ++i) {
    uint32_t row[kStatisticsFigureCount] = {};
    if (it != m_records.end()) (it++)->second->Read(row);
    for (int f = 0; f < kStatisticsFigureCount; ++f) arrays[f][i] = row[f];
  }
}

namespace {
// Freed by the unload's clean-up; a report that comes later finds no table and is ignored.
std::atomic<CStatisticsTable*> g_table{nullptr};

void FreeProcessTable() {
  // The exchange empties the pointer before the delete, so a repeated call deletes null, which
  // does nothing.
  delete g_table.exchange(nullptr);
}

[[maybe_unused]] const bool g_tableCreated = [] {
  g_table.store(new CStatisticsTable);
  nkframe::RegisterCleanup(FreeProcessTable);
  return true;
}();
}  // namespace

void StatisticsInitThread(uint32_t threadId) {
  if (CStatisticsTable* table = g_table.load()) table->InitThread(threadId);
}

void StatisticsGetData(uint32_t bytes, uint32_t ms, bool fromCache) {
  CStatisticsTable* table = g_table.load();
  // Tested here as well as in ReportServed, so that no thread id or tick is fetched while
  // statistics are off.
  if (table != nullptr && table->Enabled())
    table->ReportServed(nkos::CurrentThreadId(), nkos::GetTickCount(), bytes, ms, fromCache);
}

void StatisticsSendData(uint32_t bytes, uint32_t ms) {
  CStatisticsTable* table = g_table.load();
  if (table != nullptr && table->Enabled())
    table->ReportSent(nkos::CurrentThreadId(), nkos::GetTickCount(), bytes, ms);
}

void StatisticsGetInfo(int n, uint32_t* const arrays[kStatisticsFigureCount]) {
  if (CStatisticsTable* table = g_table.load()) table->GetInfo(n, arrays);
}

}  // namespace nktiles
