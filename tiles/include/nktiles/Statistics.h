// The per-thread throughput statistics of the host's threads: tiles served from the disk cache,
// tiles built, and data the host sent on, each as totals and as figures of the last 60 seconds.
#pragma once
#include <cstdint>

namespace nktiles {

// The twelve figures of one record, in the order of the host's arrays.
enum StatisticsFigure : int {
  kCacheWindowBytes,
  kCacheTotalBytes,
  kCacheWindowRate,
  kCacheTotalRate,
  kBuiltWindowBytes,
  kBuiltTotalBytes,
  kBuiltWindowRate,
  kBuiltTotalRate,
  kSentWindowBytes,
  kSentTotalBytes,
  kSentWindowRate,
  kSentTotalRate,
  kStatisticsFigureCount
};

// The process's table, on the calling thread (nkos::CurrentThreadId) and the tick count.
void StatisticsInitThread(uint32_t threadId);
void StatisticsGetData(uint32_t bytes, uint32_t ms, bool fromCache);
void StatisticsSendData(uint32_t bytes, uint32_t ms);
void StatisticsGetInfo(int n, uint32_t* const arrays[kStatisticsFigureCount]);

}  // namespace nktiles
