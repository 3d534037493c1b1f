// The process-wide table of statistics jobs: progress and results by data source and class,
// kept for twelve hours. Every access holds the named lock "tud02852318pl" (and, inside it, a
// mutex of the process, which is what orders the threads of this process for the sanitizers).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "nkfcu/NkString.h"

namespace nktiles {
constexpr uint32_t kTilesetInfoKeepSeconds = 43200;
constexpr uint32_t kTilesetInfoLockTimeoutMs = 10000;

struct TilesetInfoProgress {
  uint32_t time = 0;                  // seconds: at creation, renewed when the result is stored
  uint32_t progress = 0;              // 0..100
  std::optional<std::string> result;  // UTF-8 JSON once the job has finished
  int jobs = 0;  // jobs started for this key that have not stored their result yet
};
using TilesetInfoMap = std::unordered_map<std::u16string, TilesetInfoProgress>;

// "%s:%d" of the data-source name and the class id as a signed number, lower-cased.
std::u16string MakeTilesetInfoKey(const CNkString& dataSource, uint32_t geoClassId);

// Runs fn on the table under its locks with the current time; false (fn not run) when the named
// lock could not be taken within 10 s.
bool WithTilesetInfoTable(const std::function<void(TilesetInfoMap&, uint32_t now)>& fn);

// Drops the entries older than twelve hours whose jobs have all ended.
void DropExpiredTilesetInfo(TilesetInfoMap& map, uint32_t now);

// Records the progress of a key: a new entry, or the progress of the existing one (its time
// stays).
bool SetTilesetInfoProgress(const std::u16string& key, uint32_t progress);
// Stores a finished result (progress 100, time renewed). endsJob: the job started for this key
// is done with it. Waits for the lock again when it cannot be taken, until the unload stops the
// workers or about five minutes have passed.
bool SetTilesetInfoResult(const std::u16string& key, std::string text, bool endsJob);
bool RemoveTilesetInfo(const std::u16string& key);

// Empties the table (the unload, after the workers have stopped).
void ClearTilesetInfoTable();

// The clock of the table, seconds since 1970; tests replace it. NULL restores the real one.
void SetTilesetInfoClock(int64_t (*now)());
}  // namespace nktiles
