// Reader and writer of "cache.dat", one function per index level; the format is described in
// TileCacheIndex.h. The journal after the levels is read in cache_index_journal.cpp.
#include <cstring>

#include "cache/CacheIndexJournal.h"

namespace nktiles {
namespace {
// Turns the nested maps of set, class, tile and stamp list into bytes and back. Writing goes down
// through one function per level into a shared Writer. Reading mirrors it with a Reader whose
// position runs through all levels, so both sides must keep the same field order. Each level is a
// count, its entries and its own end mark, which lets a wrong count be noticed. The first failed
// read ends the whole parse.
constexpr uint32_t kSetLevelEnd = 0xFFFFFFFFu;
constexpr uint32_t kClassLevelEnd = 0xEEEEEEEEu;
constexpr uint32_t kTileLevelEnd = 0xDDDDDDDDu;

class Writer {
 public:
  // Low byte first whatever the machine's own order: 0x00000100 is stored as 00 01 00 00.
  void U32(uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    m_out.insert(m_out.end(), b, b + 4);
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  std::vector<uint8_t> Take() { return std::move(m_out); }

 private:
  std::vector<uint8_t> m_out;
};

// m_pos never passes the end of the bytes, so the subtractions in U32 and Skip cannot wrap. A read
// that does not fit leaves the position where it was.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
  bool U32(uint32_t& v) {
    if (m_bytes.size() - m_pos < 4) return false;
    const uint8_t* p = m_bytes.data() + m_pos;
    v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
        static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    m_pos += 4;
    return true;
  }
  bool Skip(size_t n) {
    if (m_bytes.size() - m_pos < n) return false;
    m_pos += n;
    return true;
  }
  // A key of a level: present and not the level's end mark.
  bool Key(uint32_t endMark, int32_t& key) {
    // A count larger than the entries present meets the end mark here and fails, instead of taking
    // it for an id.
    uint32_t v;
    if (!U32(v) || v == endMark) return false;
    key = static_cast<int32_t>(v);
    return true;
  }
  bool Count(int32_t& n) {
    uint32_t v;
    if (!U32(v)) return false;
    n = static_cast<int32_t>(v);
    return true;
  }
  bool EndMark(uint32_t endMark) {
    uint32_t v;
    return U32(v) && v == endMark;
  }
  size_t Position() const { return m_pos; }

 private:
  std::span<const uint8_t> m_bytes;
  size_t m_pos = 0;
};

// One tile with one stamp takes 24 bytes: count 4, tile id 4, number of stamps 4, flags and time
// 8, end mark 4.
void WriteTileLevel(Writer& w, const TileLevelIndex& tiles) {
  w.I32(static_cast<int32_t>(tiles.size()));
  for (const auto& [tileId, stamps] : tiles) {
    w.I32(tileId);
    w.U32(static_cast<uint32_t>(stamps.size()));
    for (const CachedTileStamp& s : stamps) {
      w.U32(s.flags);
      w.U32(s.lastUpdateTime);
    }
  }
  w.U32(kTileLevelEnd);
}

void WriteClassLevel(Writer& w, const ClassLevelIndex& classes) {
  w.I32(static_cast<int32_t>(classes.size()));
  for (const auto& [classId, tiles] : classes) {
    w.I32(classId);
    WriteTileLevel(w, tiles);
  }
  w.U32(kClassLevelEnd);
}

void WriteSetLevel(Writer& w, const TileCacheIndex& sets) {
  w.I32(static_cast<int32_t>(sets.size()));
  for (const auto& [sotId, classes] : sets) {
    w.I32(sotId);
    WriteClassLevel(w, classes);
  }
  w.U32(kSetLevelEnd);
}

bool ReadTileLevel(Reader& r, uint32_t version, TileLevelIndex& tiles) {
  int32_t count;
  if (!r.Count(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    int32_t tileId;
    uint32_t n;
    // The limit is checked before any stamp is read, so a damaged number cannot make the list grow
    // without bound.
    if (!r.Key(kTileLevelEnd, tileId) || !r.U32(n) || n > kMaxStampsPerTile) return false;
    TileStampList stamps;
    for (uint32_t k = 0; k < n; ++k) {
      CachedTileStamp s;
      // Version 1 has four more bytes in front of each stamp, 12 instead of 8; they are passed
      // over unread.
      if (version == 1 && !r.Skip(4)) return false;
      if (!r.U32(s.flags) || !r.U32(s.lastUpdateTime)) return false;
      stamps.push_back(s);
    }
    // If an id occurs twice in a level, the later entry replaces the earlier one whole.
    tiles[tileId] = std::move(stamps);
  }
  return r.EndMark(kTileLevelEnd);
}

bool ReadClassLevel(Reader& r, uint32_t version, ClassLevelIndex& classes) {
  int32_t count;
  if (!r.Count(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    int32_t classId;
    TileLevelIndex tiles;
    if (!r.Key(kClassLevelEnd, classId) || !ReadTileLevel(r, version, tiles)) return false;
    classes[classId] = std::move(tiles);
  }
  return r.EndMark(kClassLevelEnd);
}

bool ReadSetLevel(Reader& r, uint32_t version, TileCacheIndex& sets) {
  int32_t count;
  if (!r.Count(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    int32_t sotId;
    ClassLevelIndex classes;
    if (!r.Key(kSetLevelEnd, sotId) || !ReadClassLevel(r, version, classes)) return false;
    sets[sotId] = std::move(classes);
  }
  return r.EndMark(kSetLevelEnd);
}
}  // namespace

// Ends after the set level, without a journal mark; WriteWholeIndex adds that itself. An empty
// index gives 16 bytes: magic, version, a zero count and the end mark.
std::vector<uint8_t> WriteCacheIndex(const TileCacheIndex& index) {
  Writer w;
  w.U32(kCacheIndexMagic);
  w.U32(kCacheIndexVersion);
  WriteSetLevel(w, index);
  return w.Take();
}

bool ReadCacheIndex(std::span<const uint8_t> file, TileCacheIndex& out, CacheIndexLayout* layout) {
  // After a failure the caller holds an empty index, never a half-read one: parsing fills a local
  // map that is moved out only at the end. The layout is left untouched then.
  out.clear();
  Reader r(file);
  uint32_t magic, version;
  if (!r.U32(magic) || !r.U32(version) || magic != kCacheIndexMagic) return false;
  if (version != 1 && version != 2) return false;
  TileCacheIndex parsed;
  if (!ReadSetLevel(r, version, parsed)) return false;
  CacheIndexLayout parts;
  parts.version = version;
  parts.levelsEnd = r.Position();
  // Stands when no journal follows; ApplyJournal moves it behind the last whole record.
  parts.wholeRecordsEnd = parts.levelsEnd;
  ApplyJournal(file, parts, parsed);
  out = std::move(parsed);
  if (layout != nullptr) *layout = parts;
  return true;
}

}  // namespace nktiles
