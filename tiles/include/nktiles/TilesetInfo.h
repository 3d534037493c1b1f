// Statistics jobs over the tiles of a model database: for one geo class or for all classes of a
// data source, run on a worker thread and polled by the host through the same call. Answers are
// JSON texts for nkFreeMem.
#pragma once
#include <cstdint>

namespace nktiles {
constexpr uint32_t kAllGeoClasses = 0xFFFFFFFF;

// The answer of a poll: the finished result, the progress of a running job, or the first answer
// of a job started now. A restart drops a finished result and starts again; on a running job it
// starts nothing and answers the progress.
char* GetTilesetInfoJson(const char* dataSource, uint32_t geoClassId, const char* geoClassType,
                         bool restart);
// The same for a class named by its type, resolved on the calling thread.
char* GetTilesetInfoJsonByType(const char* dataSource, const char* geoClassType, bool restart);
}  // namespace nktiles
