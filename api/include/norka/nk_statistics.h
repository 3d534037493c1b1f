/* Per-thread throughput statistics of the tile service. The host registers each of its request
 * threads by its thread id (on Linux the id gettid() answers) and reads all records at once; the
 * reports count for the thread that makes them. Nothing here allocates, and nothing is freed. */
#ifndef NORKA_NK_STATISTICS_H
#define NORKA_NK_STATISTICS_H

#include "norka/nk_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Switches statistics on and adds an empty record for threadId when it has none. */
NORKA_API void nkStatisticsInitThread(uint32_t threadId);
/* Reports one served tile of the calling thread: its bytes, the milliseconds it took, and whether
 * it came from the disk cache. Ignored while statistics are off or the thread has no record. */
NORKA_API void nkStatisticsGetData(uint32_t bytes, uint32_t milliseconds, bool fromCache);
/* Reports data the calling thread sent on; ignored as above. */
NORKA_API void nkStatisticsSendData(uint32_t bytes, uint32_t milliseconds);
/* Fills entry i of each array (every one at least n entries, none NULL) from the i-th record in
 * thread-id order; entries without a record are set to 0. Rates are bytes per second; window
 * figures cover the last 60 seconds up to the thread's last report. With n <= 0 or any array
 * NULL nothing is written. */
NORKA_API void nkStatisticsGetInfo(int32_t n, uint32_t* cacheWindowBytes, uint32_t* cacheTotalBytes,
                                   uint32_t* cacheWindowRate, uint32_t* cacheTotalRate,
                                   uint32_t* builtWindowBytes, uint32_t* builtTotalBytes,
                                   uint32_t* builtWindowRate, uint32_t* builtTotalRate,
                                   uint32_t* sentWindowBytes, uint32_t* sentTotalBytes,
                                   uint32_t* sentWindowRate, uint32_t* sentTotalRate);

#ifdef __cplusplus
}
#endif
#endif
