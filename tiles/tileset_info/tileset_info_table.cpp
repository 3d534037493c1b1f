// The statistics job table and its lock.
#include "tileset_info/TilesetInfoTable.h"

#include <atomic>
#include <mutex>

#include "nkfcu/NkTimeUtils.h"
#include "nkframe/CNamedEventLock.h"
#include "nkos/NkOs.h"
#include "tileset_info/TilesetInfoWorkers.h"

namespace nktiles {
namespace {
constexpr char16_t kTableLockName[] = u"tud02852318pl";
constexpr int kResultAttempts = 30;

struct Table {
  std::mutex mutex;
  TilesetInfoMap map;
};
// Never destroyed by the runtime: a worker stopping during process exit may still reach it.
Table& TheTable() {
  static Table* table = new Table;
  return *table;
}

std::atomic<int64_t (*)()> g_clock{nullptr};

uint32_t Now() {
  int64_t (*clock)() = g_clock.load();
  return static_cast<uint32_t>(clock ? clock() : NkTimeUtils::GetCurTime());
}
}  // namespace

std::u16string MakeTilesetInfoKey(const CNkString& dataSource, uint32_t geoClassId) {
  CNkString key = dataSource;
  key += u":";
  key += CNkString::FromUtf8(std::to_string(static_cast<int32_t>(geoClassId))).str();
  key.MakeLower();
  return key.str();
}

bool WithTilesetInfoTable(const std::function<void(TilesetInfoMap&, uint32_t now)>& fn) {
  CNamedEventLock lock;
  if (!lock.Acquire(kTableLockName, kTilesetInfoLockTimeoutMs)) return false;
  Table& table = TheTable();
  std::lock_guard<std::mutex> hold(table.mutex);
  fn(table.map, Now());
  return true;
}

void DropExpiredTilesetInfo(TilesetInfoMap& map, uint32_t now) {
  for (auto it = map.begin(); it != map.end();) {
    // A running job keeps its entry: dropping it would let a poll start a second job.
    if (it->second.jobs == 0 && now - it->second.time > kTilesetInfoKeepSeconds) {
      it = map.erase(it);
    } else {
      ++it;
    }
  }
}

bool SetTilesetInfoProgress(const std::u16string& key, uint32_t progress) {
  return WithTilesetInfoTable([&](TilesetInfoMap& map, uint32_t now) {
    auto [it, fresh] = map.try_emplace(key);
    if (fresh) it->second.time = now;
    it->second.progress = progress;
  });
}

bool SetTilesetInfoResult(const std::u16string& key, std::string text, bool endsJob) {
  // A result is the whole point of the job: wait for the lock again rather than lose it, but not
  // for ever (a lock that cannot be opened at all fails at once every time).
  for (int attempt = 0; attempt < kResultAttempts; ++attempt) {
    if (attempt > 0) nkos::Sleep(100);
    bool stored = WithTilesetInfoTable([&](TilesetInfoMap& map, uint32_t now) {
      TilesetInfoProgress& entry = map[key];
      entry.time = now;
      entry.progress = 100;
      entry.result = std::move(text);
      if (endsJob && entry.jobs > 0) --entry.jobs;
    });
    if (stored || TilesetInfoStopping()) return stored;
  }
  return false;
}

bool RemoveTilesetInfo(const std::u16string& key) {
  return WithTilesetInfoTable([&](TilesetInfoMap& map, uint32_t) { map.erase(key); });
}

void ClearTilesetInfoTable() {
  Table& table = TheTable();
  std::lock_guard<std::mutex> hold(table.mutex);
  table.map.clear();
}

void SetTilesetInfoClock(int64_t (*now)()) {
  g_clock.store(now);
}
}  // namespace nktiles
