// The in-memory index of one data source's cache folder and its file "cache.dat".
//
// "cache.dat" (every number a little-endian u32; written as version 2, read as 1 or 2):
//   header    magic 0x11223344, version
//   level 1   count; per set of tilesets, ascending: sotId, level-2 block; end mark 0xFFFFFFFF
//   level 2   count; per class, ascending: geoClassId, level-3 block; end mark 0xEEEEEEEE
//   level 3   count; per tile, ascending: tileId, stamp count n (at most 100), n stamps;
//             end mark 0xDDDDDDDD
//   stamp     version 2: flags, lastUpdateTime; version 1: one skipped u32, flags, lastUpdateTime
// Ids are ordered as signed 32-bit numbers (so a class of 0xFFFFFFFF comes first). Counts are
// signed; zero or less means no entries. A key that stands twice in a level replaces the earlier
// one.
//
// After the level-1 end mark a file may hold a journal: the mark 0x4C4E524A, then records of six
// u32 each: sotId, geoClassId, tileId, flags, lastUpdateTime, check (RecordCheck of the five).
// Stores append records; the whole file is rewritten only now and then (compaction), so a store
// costs one small write. Records apply in file order as stores do (same flags: the time is
// replaced). A record with a wrong check, or a cut one at the end (a writer killed while
// appending), is passed over. Other bytes after the level-1 end mark are ignored, and readers
// that know no journal ignore it all: they see the index as of the last compaction.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace nktiles {

struct CachedTileStamp {
  uint32_t flags;
  uint32_t lastUpdateTime;
  bool operator==(const CachedTileStamp&) const = default;
};
// At most one stamp per flags value, in the order of first addition.
using TileStampList = std::vector<CachedTileStamp>;
using TileLevelIndex = std::map<int32_t, TileStampList>;    // tileId
using ClassLevelIndex = std::map<int32_t, TileLevelIndex>;  // geoClassId
using TileCacheIndex = std::map<int32_t, ClassLevelIndex>;  // sotId

constexpr uint32_t kCacheIndexMagic = 0x11223344u;
constexpr uint32_t kCacheIndexVersion = 2;
constexpr uint32_t kMaxStampsPerTile = 100;
constexpr uint32_t kCacheJournalMark = 0x4C4E524Au;
constexpr size_t kCacheJournalRecordBytes = 24;

struct CacheIndexRecord {
  int32_t sotId, geoClassId, tileId;
  CachedTileStamp stamp;
};

// Where the parts of a parsed file end.
struct CacheIndexLayout {
  uint32_t version = 0;
  size_t levelsEnd = 0;        // just after the level-1 end mark
  size_t journalStart = 0;     // just after the journal mark; 0: the file has no journal
  size_t wholeRecordsEnd = 0;  // after the last whole record (levelsEnd when no journal)
  size_t records = 0;          // whole records, passed-over ones included
};

// True when the tile's list holds a stamp of exactly these flags and time.
bool HasStamp(const TileCacheIndex& index, int32_t sotId, int32_t geoClassId, int32_t tileId,
              const CachedTileStamp& stamp);
// A store's change to the index: the stamp of the same flags gets the new time, else the stamp is
// appended. False, with nothing changed, for a key that cannot stand in the file (equal to its
// level's end mark) or a tile that already holds kMaxStampsPerTile stamps of other flags.
bool AddStamp(TileCacheIndex& index, const CacheIndexRecord& record);

uint32_t RecordCheck(const CacheIndexRecord& record);
// The 4 bytes of the journal mark.
void WriteJournalMark(uint8_t* out);
// The 24 bytes of one journal record.
void WriteJournalRecord(const CacheIndexRecord& record, uint8_t* out);

// The whole file, version 2.
std::vector<uint8_t> WriteCacheIndex(const TileCacheIndex& index);
// Parses a whole file into `out` (cleared first). False, with `out` empty, when the file is
// shorter than 8 bytes, has another magic or version, ends inside an entry, holds a key equal to
// its level's end mark, a stamp count above 100 or a wrong end mark.
// The journal, when there is one, is applied; layout (when given) tells where the parts end.
bool ReadCacheIndex(std::span<const uint8_t> file, TileCacheIndex& out,
                    CacheIndexLayout* layout = nullptr);

}  // namespace nktiles
