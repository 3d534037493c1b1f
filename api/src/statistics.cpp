// Export shims of the per-thread throughput statistics.
#include "nktiles/Statistics.h"

#include <algorithm>

#include "ExportShim.h"
#include "norka/nk_statistics.h"

using namespace nkapi;

extern "C" {

// Feeds the throughput counters of nktiles and reads them back. A thread reports what it got, with
// a mark for cached data, and what it sent, both in bytes and milliseconds; nkStatisticsGetInfo
// then fills twelve caller arrays.
NORKA_API void nkStatisticsInitThread(uint32_t threadId) {
  ShimVoid("nkStatisticsInitThread", [&] { nktiles::StatisticsInitThread(threadId); });
}

NORKA_API void nkStatisticsGetData(uint32_t bytes, uint32_t milliseconds, bool fromCache) {
  ShimVoid("nkStatisticsGetData",
           [&] { nktiles::StatisticsGetData(bytes, milliseconds, fromCache); });
}

NORKA_API void nkStatisticsSendData(uint32_t bytes, uint32_t milliseconds) {
  ShimVoid("nkStatisticsSendData", [&] { nktiles::StatisticsSendData(bytes, milliseconds); });
}

NORKA_API void nkStatisticsGetInfo(int32_t n, uint32_t* cacheWindowBytes, uint32_t* cacheTotalBytes,
                                   uint32_t* cacheWindowRate, uint32_t* cacheTotalRate,
                                   uint32_t* builtWindowBytes, uint32_t* builtTotalBytes,
                                   uint32_t* builtWindowRate, uint32_t* builtTotalRate,
                                   uint32_t* sentWindowBytes, uint32_t* sentTotalBytes,
                                   uint32_t* sentWindowRate, uint32_t* sentTotalRate) {
  // The position in this table tells nktiles which figure an array receives: cache at 0 to 3,
  // built at 4 to 7, sent at 8 to 11. Within a group the order is window bytes, total bytes,
  // window rate, total rate, so builtWindowRate is 4 + 2 = 6.
  uint32_t* const arrays[nktiles::kStatisticsFigureCount] = {
      cacheWindowBytes, cacheTotalBytes, cacheWindowRate, cacheTotalRate,
      builtWindowBytes, builtTotalBytes, builtWindowRate, builtTotalRate,
      sentWindowBytes,  sentTotalBytes,  sentWindowRate,  sentTotalRate};
  ShimVoid("nkStatisticsGetInfo", n > 0 && std::ranges::all_of(arrays, Required),
           [&] { nktiles::StatisticsGetInfo(n, arrays); });
}

}  // extern "C"
