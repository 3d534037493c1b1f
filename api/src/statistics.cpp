// Export shims of the per-thread throughput statistics.
#include "nktiles/Statistics.h"
#include "nkframe/ExportFrame.h"
#include "norka/nk_statistics.h"

extern "C" {

NORKA_API void nkStatisticsInitThread(uint32_t threadId) {
  nkframe::GuardedVoid("nkStatisticsInitThread", [&] { nktiles::StatisticsInitThread(threadId); });
}

NORKA_API void nkStatisticsGetData(uint32_t bytes, uint32_t milliseconds, bool fromCache) {
  nkframe::GuardedVoid("nkStatisticsGetData",
                       [&] { nktiles::StatisticsGetData(bytes, milliseconds, fromCache); });
}

NORKA_API void nkStatisticsSendData(uint32_t bytes, uint32_t milliseconds) {
  nkframe::GuardedVoid("nkStatisticsSendData",
                       [&] { nktiles::StatisticsSendData(bytes, milliseconds); });
}

NORKA_API void nkStatisticsGetInfo(int32_t n, uint32_t* cacheWindowBytes, uint32_t* cacheTotalBytes,
                                   uint32_t* cacheWindowRate, uint32_t* cacheTotalRate,
                                   uint32_t* builtWindowBytes, uint32_t* builtTotalBytes,
                                   uint32_t* builtWindowRate, uint32_t* builtTotalRate,
                                   uint32_t* sentWindowBytes, uint32_t* sentTotalBytes,
                                   uint32_t* sentWindowRate, uint32_t* sentTotalRate) {
  uint32_t* const arrays[nktiles::kStatisticsFigureCount] = {
      cacheWindowBytes, cacheTotalBytes, cacheWindowRate, cacheTotalRate,
      builtWindowBytes, builtTotalBytes, builtWindowRate, builtTotalRate,
      sentWindowBytes,  sentTotalBytes,  sentWindowRate,  sentTotalRate};
  if (n <= 0) return;
  for (uint32_t* array : arrays)
    if (array == nullptr) return;
  nkframe::GuardedVoid("nkStatisticsGetInfo", [&] { nktiles::StatisticsGetInfo(n, arrays); });
}

}  // extern "C"
