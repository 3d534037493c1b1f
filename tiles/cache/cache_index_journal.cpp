// The records appended to "cache.dat" by stores, and the index changes they stand for (format in
// TileCacheIndex.h).
#include <algorithm>

#include "cache/CacheIndexJournal.h"

namespace nktiles {
namespace {
// Answers lookups in the index and applies changes to it, whether they come from a store in this
// process or from records read back from the file. Both ways end in AddStamp, so replaying the
// journal in file order gives the same index as the stores did. Each record carries a check
// number, and one that does not match is passed over without ending the replay.
constexpr uint32_t kSetLevelEnd = 0xFFFFFFFFu;
constexpr uint32_t kClassLevelEnd = 0xEEEEEEEEu;
constexpr uint32_t kTileLevelEnd = 0xDDDDDDDDu;

uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void StoreU32(uint32_t v, uint8_t* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

// Walks the levels with find, not operator[], so a miss adds no empty levels; FindItem relies on
// this, as it holds the list's lock only shared. A tile stored under another time is a miss.
bool HasStamp(const TileCacheIndex& index, int32_t sotId, int32_t geoClassId, int32_t tileId,
              const CachedTileStamp& stamp) {
  const auto set = index.find(sotId);
  if (set == index.end()) return false;
  const auto cls = set->second.find(geoClassId);
  if (cls == set->second.end()) return false;
  const auto tile = cls->second.find(tileId);
  if (tile == cls->second.end()) return false;
  return std::find(tile->second.begin(), tile->second.end(), stamp) != tile->second.end();
}

bool AddStamp(TileCacheIndex& index, const CacheIndexRecord& record) {
  // A key equal to its level's end mark would make the whole file unreadable.
  if (static_cast<uint32_t>(record.sotId) == kSetLevelEnd ||
      static_cast<uint32_t>(record.geoClassId) == kClassLevelEnd ||
      static_cast<uint32_t>(record.tileId) == kTileLevelEnd)
    return false;
  // Reached only after the key test, so a refused key leaves no empty levels behind. A class of
  // kNoGeoClassId passes that test, since the class level's end mark is a different number.
  TileStampList& stamps = index[record.sotId][record.geoClassId][record.tileId];
  // A tile keeps one stamp per flags value: storing flags 2 with time 9 over flags 2 with time 7
  // changes the time in place and the list does not grow.
  auto same = std::find_if(stamps.rbegin(), stamps.rend(),
                           [&](const CachedTileStamp& s) { return s.flags == record.stamp.flags; });
  if (same != stamps.rend()) {
    same->lastUpdateTime = record.stamp.lastUpdateTime;
    return true;
  }
  if (stamps.size() >= kMaxStampsPerTile) return false;  // the file would be refused
  stamps.push_back(record.stamp);
  return true;
}

uint32_t RecordCheck(const CacheIndexRecord& record) {
  // FNV-1a over the five numbers: a record cut, zeroed or shifted does not pass.
  const uint32_t words[5] = {
      static_cast<uint32_t>(record.sotId), static_cast<uint32_t>(record.geoClassId),
      static_cast<uint32_t>(record.tileId), record.stamp.flags, record.stamp.lastUpdateTime};
  uint32_t h = 2166136261u;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) {
      // Low byte first, the order StoreU32 writes, so the hash runs over the record's first 20
      // bytes as they lie in the file. The product wraps at 32 bits, as FNV-1a expects.
      h ^= (w >> (8 * i)) & 0xFFu;
      h *= 16777619u;
    }
  return h ^ kCacheJournalMark;
}

void WriteJournalMark(uint8_t* out) {
  StoreU32(kCacheJournalMark, out);
}

// Fills 24 bytes at out, five numbers and then their check; the caller provides the room.
void WriteJournalRecord(const CacheIndexRecord& record, uint8_t* out) {
  StoreU32(static_cast<uint32_t>(record.sotId), out);
  StoreU32(static_cast<uint32_t>(record.geoClassId), out + 4);
  StoreU32(static_cast<uint32_t>(record.tileId), out + 8);
  StoreU32(record.stamp.flags, out + 12);
  StoreU32(record.stamp.lastUpdateTime, out + 16);
  StoreU32(RecordCheck(record), out + 20);
}

void ApplyJournal(std::span<const uint8_t> file, CacheIndexLayout& parts, TileCacheIndex& index) {
  size_t pos = parts.levelsEnd;
  // levelsEnd must lie within the file, or the subtraction would wrap. Without a mark journalStart
  // is not set, and SaveIndex takes a zero there as a journal still to be begun.
  if (file.size() - pos < 4 || LoadU32(file.data() + pos) != kCacheJournalMark) return;
  pos += 4;
  parts.journalStart = pos;
  const size_t records = ApplyJournalRecords(file.subspan(pos), index);
  parts.records += records;
  // A cut record at the end is left out: 50 bytes behind the mark hold two records of 24, so this
  // ends 48 bytes after pos.
  parts.wholeRecordsEnd = pos + records * kCacheJournalRecordBytes;
}

size_t ApplyJournalRecords(std::span<const uint8_t> records, TileCacheIndex& index) {
  const size_t count = records.size() / kCacheJournalRecordBytes;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = records.data() + i * kCacheJournalRecordBytes;
    CacheIndexRecord r{static_cast<int32_t>(LoadU32(p)),
                       static_cast<int32_t>(LoadU32(p + 4)),
                       static_cast<int32_t>(LoadU32(p + 8)),
                       {LoadU32(p + 12), LoadU32(p + 16)}};
    if (RecordCheck(r) == LoadU32(p + 20)) AddStamp(index, r);
  }
  // Counts records that failed their check too, since they still take up room and the caller turns
  // the count into a file position.
  return count;
}

}  // namespace nktiles
