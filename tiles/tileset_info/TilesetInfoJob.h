// Statistics jobs over the tiles of a model database: for one geo class or for all classes of a
// data source, run on a worker thread and polled by the host through the same call.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "modeldb_info/JsonAnswer.h"
#include "nkfcu/NkString.h"
#include "nktiles/TilesetInfo.h"

namespace nktiles {
struct TilesetInfoJob {
  std::string dataSource;  // ANSI, as the caller gave it
  std::optional<CNkString> geoClassType;
  std::optional<CNkString> geoClassTypeName;
  uint32_t geoClassId = kAllGeoClasses;
};

// "datasource", "geoClassId", then "geoClassType" and "geoClassTypeName" when the job has them.
void AddTilesetInfoHeader(Json& out, const TilesetInfoJob& job, bool withTypes = true);
std::u16string TilesetInfoKeyOf(const TilesetInfoJob& job);

// The work of one class job: stores the result under the class's key (endsJob: this job was
// started for that key) and answers it; nothing when the unload stopped the job.
std::optional<Json> ComputeTilesetInfo(TilesetInfoJob& job, bool endsJob);
// The all-classes job: every counted class one after another, each also stored under its own
// key, then the sums under the all-classes key.
void ComputeAllTilesetInfo(const TilesetInfoJob& job);
}  // namespace nktiles
