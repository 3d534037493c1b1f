// Per-thread throughput statistics: the arithmetic of the window and the rates on a table of
// scripted reports, the order of the records, and reports and reads from many threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "nkos/NkOs.h"
#include "statistics/CStatisticsTable.h"

namespace nktiles {
namespace {

using Row = std::array<uint32_t, kStatisticsFigureCount>;

// Checks the throughput statistics, first with scripted ticks, so that window and rate arithmetic
// can be compared exactly without waiting. RunSteps turns each Step into a call on a
// CStatisticsTable, and ReadAll turns the table's per-figure arrays into one Row per thread
// record. A thread must be registered before its reports count. Further tests cover the
// process-wide table, which books reports under the calling thread, and one table used by many
// threads at once. For an 'I' step only threadId matters.
struct Step {
  char op;  // 'I' register, 'C' cache hit, 'B' built tile, 'S' sent data
  uint32_t threadId;
  // Milliseconds that wrap at 32 bits, so ages come from unsigned differences: from 0xFFFFF000 to
  // 0x800 is 0x1800, or 6144 ms, well within the window.
  uint32_t tick;
  uint32_t bytes;
  // The divisor of the rates: bytes * 1000 / ms, summed over the window or over all reports. Two
  // reports of 1000 bytes in 10 ms give 2000 * 1000 / 20 = 100000.
  uint32_t ms;
};

std::vector<Row> ReadAll(const CStatisticsTable& table, int n) {
  std::vector<Row> rows(static_cast<size_t>(n));
  // Filled with a non-zero value so that an entry GetInfo fails to write shows up; entries past
  // the last record are expected to be 0, not untouched.
  std::vector<std::vector<uint32_t>> arrays(kStatisticsFigureCount,
                                            std::vector<uint32_t>(static_cast<size_t>(n), 0xAB));
  uint32_t* ptrs[kStatisticsFigureCount];
  for (int f = 0; f < kStatisticsFigureCount; ++f) ptrs[f] = arrays[static_cast<size_t>(f)].data();
  table.GetInfo(n, ptrs);
  // GetInfo fills one array per figure, indexed by record; the copy swaps the two so that a whole
  // record can be compared at once.
  for (int i = 0; i < n; ++i)
    for (int f = 0; f < kStatisticsFigureCount; ++f)
      rows[static_cast<size_t>(i)][static_cast<size_t>(f)] =
          arrays[static_cast<size_t>(f)][static_cast<size_t>(i)];
  return rows;
}

void RunSteps(CStatisticsTable& table, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    switch (s.op) {
      case 'I':
        table.InitThread(s.threadId);
        break;
      case 'C':
        table.ReportServed(s.threadId, s.tick, s.bytes, s.ms, true);
        break;
      case 'B':
        // Built tiles and cache hits share one method and differ only in the last flag, which is
        // why a built tile can also age the cache window.
        table.ReportServed(s.threadId, s.tick, s.bytes, s.ms, false);
        break;
      case 'S':
        table.ReportSent(s.threadId, s.tick, s.bytes, s.ms);
        break;
    }
  }
}

// Rows: cache window bytes, total bytes, window rate, total rate; built ...; sent ...
Row CacheRow(uint32_t wb, uint32_t tb, uint32_t wr, uint32_t tr) {
  return {wb, tb, wr, tr, 0, 0, 0, 0, 0, 0, 0, 0};
}

struct StatisticsCase {
  const char* what;
  std::vector<Step> steps;
  std::vector<Row> expect;  // one row per entry asked for
};

// Worked numbers: once the earlier event is dropped, the window has 500 * 1000 / 10 = 50000 while
// the totals keep 1500 * 1000 / 20 = 75000. Byte totals wrap, 0xFFFFFF00 + 0x200 = 0x100, and the
// rate follows the wrapped sum: 256 * 1000 / 2000 = 128. 4000000000 bytes in 1 ms exceed 32 bits
// as a rate and are clamped to 0xFFFFFFFF. With 0 ms in the window there is no quotient, so the
// last rate stays.
const StatisticsCase kCases[] = {
    {"reports before any registration change nothing",
     {{'C', 7, 1000, 500, 5}, {'S', 7, 1000, 500, 5}},
     {Row{}, Row{}}},
    {"reports made before the thread registered are not kept",
     {{'C', 7, 1000, 500, 5}, {'I', 7, 0, 0, 0}},
     {Row{}}},
    {"a thread without a record changes nothing",
     {{'I', 1, 0, 0, 0}, {'C', 2, 1000, 500, 5}},
     {Row{}, Row{}}},
    {"two cache hits of 1000 bytes in 10 ms within a minute",
     {{'I', 1, 0, 0, 0}, {'C', 1, 1000, 1000, 10}, {'C', 1, 2000, 1000, 10}},
     {CacheRow(2000, 2000, 100000, 100000)}},
    {"a report 61 s after the previous one drops the earlier event",
     {{'I', 1, 0, 0, 0}, {'C', 1, 1000, 1000, 10}, {'C', 1, 62000, 500, 10}},
     {CacheRow(500, 1500, 50000, 75000)}},
    {"an event exactly 60 s old stays in the window",
     {{'I', 1, 0, 0, 0}, {'C', 1, 1000, 1000, 10}, {'C', 1, 61000, 1000, 10}},
     {CacheRow(2000, 2000, 100000, 100000)}},
    {"a report in the first minute of the tick count stays in its window",
     {{'I', 1, 0, 0, 0}, {'C', 1, 5000, 1000, 10}},
     {CacheRow(1000, 1000, 100000, 100000)}},
    {"the window spans the wrap of the tick count",
     {{'I', 1, 0, 0, 0}, {'C', 1, 0xFFFFF000u, 1000, 10}, {'C', 1, 0x800, 1000, 10}},
     {CacheRow(2000, 2000, 100000, 100000)}},
    {"the wrap does not keep an event older than a minute",
     {{'I', 1, 0, 0, 0}, {'C', 1, 0xFFFFF000u, 1000, 10}, {'C', 1, 70000, 300, 10}},
     {CacheRow(300, 1300, 30000, 65000)}},
    {"a window without milliseconds keeps its last rate",
     {{'I', 1, 0, 0, 0}, {'C', 1, 1000, 1000, 10}, {'C', 1, 100000, 0, 0}},
     {CacheRow(0, 1000, 100000, 100000)}},
    {"a built tile renews the cache window too",
     {{'I', 1, 0, 0, 0}, {'C', 1, 1000, 1000, 10}, {'B', 1, 70000, 400, 4}},
     {Row{0, 1000, 100000, 100000, 400, 400, 100000, 100000, 0, 0, 0, 0}}},
    {"sent data has its own totals and window",
     {{'I', 1, 0, 0, 0}, {'S', 1, 1000, 3000, 30}, {'C', 1, 1000, 10, 1}},
     {Row{10, 10, 10000, 10000, 0, 0, 0, 0, 3000, 3000, 100000, 100000}}},
    {"totals wrap at 32 bits",
     {{'I', 1, 0, 0, 0}, {'B', 1, 1000, 0xFFFFFF00u, 1000}, {'B', 1, 2000, 0x200, 1000}},
     {Row{0, 0, 0, 0, 0x100, 0x100, 128, 128, 0, 0, 0, 0}}},
    {"more than 2 GiB gives a positive rate",
     {{'I', 1, 0, 0, 0}, {'C', 1, 1000, 0x90000000u, 1000}},
     {CacheRow(0x90000000u, 0x90000000u, 0x90000000u, 0x90000000u)}},
    {"a rate above 32 bits is clamped",
     {{'I', 1, 0, 0, 0}, {'S', 1, 1000, 4000000000u, 1}},
     {Row{0, 0, 0, 0, 0, 0, 0, 0, 4000000000u, 4000000000u, 0xFFFFFFFFu, 0xFFFFFFFFu}}},
    {"records come in thread-id order and entries past the last are 0",
     {{'I', 30, 0, 0, 0},
      {'I', 10, 0, 0, 0},
      {'I', 20, 0, 0, 0},
      {'C', 10, 1000, 1, 1},
      {'C', 20, 1000, 2, 1},
      {'C', 30, 1000, 3, 1}},
     {CacheRow(1, 1, 1000, 1000), CacheRow(2, 2, 2000, 2000), CacheRow(3, 3, 3000, 3000), Row{},
      Row{}}},
    {"a second registration keeps the record",
     {{'I', 1, 0, 0, 0}, {'C', 1, 1000, 1000, 10}, {'I', 1, 0, 0, 0}},
     {CacheRow(1000, 1000, 100000, 100000)}},
};

TEST(ThreadStatistics, WindowTotalsAndRates) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // A new table for each case, since records and totals last as long as the table does.
    CStatisticsTable table;
    RunSteps(table, c.steps);
    const auto rows = ReadAll(table, static_cast<int>(c.expect.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(rows[i], c.expect[i]);
    }
  }
}

TEST(ThreadStatistics, FewerEntriesThanRecordsAndNothingForNoEntries) {
  CStatisticsTable table;
  // Thread 1 registers but reports nothing, so its record is all zeros; the figures of thread 2
  // must not slip into the single entry asked for.
  RunSteps(table, {{'I', 1, 0, 0, 0}, {'I', 2, 0, 0, 0}, {'C', 2, 1000, 5, 1}});
  EXPECT_EQ(ReadAll(table, 1)[0], Row{});  // only the first record, thread 1
  uint32_t untouched = 0xAB;
  uint32_t* ptrs[kStatisticsFigureCount];
  // All figures point at one variable, so a write through any of them is noticed. A negative count
  // must act like 0.
  for (auto& p : ptrs) p = &untouched;
  table.GetInfo(0, ptrs);
  table.GetInfo(-3, ptrs);
  EXPECT_EQ(untouched, 0xABu);
}

TEST(ThreadStatistics, ProcessTableCountsForTheCallingThread) {
  uint32_t tid = 0;
  std::thread worker([&] {
    tid = nkos::CurrentThreadId();
    // The reports below pass no thread id, so the record has to be registered under the id of the
    // very thread that makes them.
    StatisticsInitThread(tid);
    StatisticsGetData(100, 1, true);
    StatisticsGetData(40, 1, false);
    StatisticsSendData(50, 1);
  });
  // Joined before the read, so the three reports are complete; the record must outlive its thread
  // to be found.
  worker.join();
  constexpr int kMax = 256;
  std::vector<std::vector<uint32_t>> arrays(kStatisticsFigureCount, std::vector<uint32_t>(kMax));
  uint32_t* ptrs[kStatisticsFigureCount];
  for (int f = 0; f < kStatisticsFigureCount; ++f) ptrs[f] = arrays[static_cast<size_t>(f)].data();
  StatisticsGetInfo(kMax, ptrs);
  int found = 0;
  for (int i = 0; i < kMax; ++i) {
    // The table belongs to the whole process and may hold other records, so the row is found by
    // its three totals instead of a fixed index.
    if (arrays[kCacheTotalBytes][static_cast<size_t>(i)] == 100 &&
        arrays[kBuiltTotalBytes][static_cast<size_t>(i)] == 40 &&
        arrays[kSentTotalBytes][static_cast<size_t>(i)] == 50)
      ++found;
  }
  EXPECT_EQ(found, 1);
}

// Eight threads report into their own records while other threads register new ids and read
// every record; each thread's totals come out exact (and the tsan run sees no race).
TEST(ThreadStatistics, ConcurrentReportsRegistrationsAndReads) {
  constexpr int kThreads = 8;
  constexpr uint32_t kReports = 20000;
  CStatisticsTable table;
  std::atomic<bool> stop{false};
  std::vector<uint32_t> ids(kThreads);
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      const uint32_t id = nkos::CurrentThreadId();
      // Each worker writes only its own slot, and the slots are read after the joins, so the
      // vector needs no lock.
      ids[static_cast<size_t>(t)] = id;
      table.InitThread(id);
      for (uint32_t i = 0; i < kReports; ++i) {
        // A different size per thread, 1 to 8 bytes, so figures that land in another thread's
        // record change the totals.
        const uint32_t bytes = static_cast<uint32_t>(t + 1);
        // Odd rounds count as cache hits and even ones as built tiles, 10000 of each. Ticks are
        // real here, so only totals are checked, not the window.
        table.ReportServed(id, nkos::GetTickCount(), bytes, 1, (i & 1) != 0);
        table.ReportSent(id, nkos::GetTickCount(), bytes, 1);
      }
    });
  }
  // Keeps adding records during the reports, so workers and reader meet a table that is still
  // growing.
  std::thread registrar([&] {
    // Ids far above any thread id: they sort after the workers' records.
    for (uint32_t id = 0xF0000000u; !stop.load(); ++id) table.InitThread(id);
  });
  std::thread reader([&] {
    while (!stop.load()) ReadAll(table, 64);
  });
  for (auto& w : workers) w.join();
  // Set only after the workers are done, so registrations and reads can run alongside the reports
  // to the end.
  stop.store(true);
  registrar.join();
  reader.join();

  std::vector<std::pair<uint32_t, int>> order;
  // Rows come back in thread-id order, not in the order of creation. Sorting the pairs the same
  // way tells which worker, and so which byte size, belongs to row i.
  for (int t = 0; t < kThreads; ++t) order.emplace_back(ids[static_cast<size_t>(t)], t);
  std::sort(order.begin(), order.end());
  const auto rows = ReadAll(table, kThreads);
  for (int i = 0; i < kThreads; ++i) {
    const uint32_t bytes = static_cast<uint32_t>(order[static_cast<size_t>(i)].second + 1);
    const Row& r = rows[static_cast<size_t>(i)];
    SCOPED_TRACE(i);
    EXPECT_EQ(r[kCacheTotalBytes], bytes * kReports / 2);
    EXPECT_EQ(r[kBuiltTotalBytes], bytes * kReports / 2);
    EXPECT_EQ(r[kSentTotalBytes], bytes * kReports);
    // Each sent report takes 1 ms, so the count cancels out: bytes * 20000 * 1000 / 20000.
    EXPECT_EQ(r[kSentTotalRate], bytes * 1000);
  }
}

}  // namespace
}  // namespace nktiles
