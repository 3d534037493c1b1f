// The tile cache: lookups and stores under the gate, the index load and save, tile and image
// files.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <unordered_set>

#include "cache/CNkTileBuffer.h"
#include "cache/CacheIndexJournal.h"
#include "cache/TileCachePaths.h"
#include "nkcore/process.h"
#include "nkos/NkOsBelow.h"
#include "nkos/NkOsFile.h"
#include "nkos/NkOsLock.h"

namespace nktiles {
namespace {
constexpr uint32_t kWriterWaitMs = 20000;
constexpr uint64_t kMaxBodyBytes = std::numeric_limits<uint32_t>::max();
constexpr const char* kIndexFileName = "cache.dat";
// A journal shorter than this is never compacted: small caches are not rewritten every few
// stores.
constexpr size_t kMinJournalBytes = 64u << 10;

nkos::RwGate& Gate() {
  return nkos::RwGate::Get(u"NorkaTileBuffer");
}

CacheFilePath IndexPath(const std::string& folderName) {
  return {folderName, kIndexFileName};
}
}  // namespace

CNkTileBuffer::CNkTileBuffer(const char* cacheFolder) {
  if (cacheFolder == nullptr || cacheFolder[0] == 0) return;
  m_hasCacheFolder = true;
  m_cacheFolder = cacheFolder;
  m_cacheFolderOs = nkos::AnsiToOsPath(cacheFolder);
  // The dataset folders lie inside the cache folder, whether or not it was given with its '/'.
  if (!m_cacheFolderOs.empty() && m_cacheFolderOs.back() != '/') m_cacheFolderOs += '/';
  m_root = std::make_unique<nkos::HeldRoot>(m_cacheFolderOs);
}

bool CNkTileBuffer::DatasetFolderName(const char* dataSourceName, std::string& out) {
  if (dataSourceName == nullptr || dataSourceName[0] == 0) return false;
  return MakeTileBufferDatasetName(nkos::AnsiToOsPath(dataSourceName), out);
}

bool CNkTileBuffer::KnownFolderName(const char* dataSourceName, std::string& out) const {
  if (dataSourceName == nullptr || dataSourceName[0] == 0) return false;
  {
    std::shared_lock search(m_datasetsLock);
    for (auto it = m_datasets.rbegin(); it != m_datasets.rend(); ++it)
      if ((*it)->name == dataSourceName) {
        out = (*it)->folderName;
        return true;
      }
  }
  return DatasetFolderName(dataSourceName, out);
}

void CNkTileBuffer::MakeFolder(const CacheFilePath& path) const {
  // The cache folder itself is the registry's and may still be missing; below it no link counts.
  nkos::MakeDirs(m_cacheFolderOs);
  nkos::MakeDirsBelow(m_cacheFolderOs, path.folder);  // existing folders are the common case
}

bool CNkTileBuffer::Fits(const CacheFilePath& path) const {
  return Fits(path.folder.size() + 1 + path.name.size());
}

bool CNkTileBuffer::Fits(size_t relativeBytes) const {
  return !m_cacheFolderOs.empty() && m_cacheFolderOs.size() + relativeBytes <= kMaxCachePathBytes;
}

CTileBufferDataset* CNkTileBuffer::FindDataset(const char* dataSourceName,
                                               const std::string& folderName, bool trace) const {
  for (auto it = m_datasets.rbegin(); it != m_datasets.rend(); ++it) {
    CTileBufferDataset& entry = **it;
    if (entry.name.empty()) continue;
    if (trace) TraceFindItemComparison(entry.name, dataSourceName);
    if (entry.folderName == folderName) return &entry;
  }
  return nullptr;
}

CTileBufferDataset* CNkTileBuffer::FindOrLoadDataset(const char* dataSourceName,
                                                     const std::string& folderName, bool trace) {
  {
    std::shared_lock search(m_datasetsLock);
    if (CTileBufferDataset* found = FindDataset(dataSourceName, folderName, trace)) return found;
  }
  std::unique_lock append(m_datasetsLock);
  // Another reader may have loaded it meanwhile: load at most once.
  if (FindDataset(dataSourceName, folderName, false) == nullptr)
    LoadIndex(dataSourceName, folderName);
  return FindDataset(dataSourceName, folderName, trace);
}

void CNkTileBuffer::LoadIndex(const char* dataSourceName, const std::string& folderName) {
  const CacheFilePath path = IndexPath(folderName);
  if (!Fits(path)) return;
  nkos::Buffer file;
  // An index of 256 MiB would hold tens of millions of stamps; anything larger is not ours.
  if (!nkos::ReadWholeFileBelow(m_cacheFolderOs, path.File(), file, 256u << 20)) return;
  auto entry = std::make_unique<CTileBufferDataset>();
  if (!ReadCacheIndex({file.data, file.size}, entry->index)) return;  // counts as no index
  entry->name = dataSourceName;
  entry->folderName = folderName;
  m_datasets.push_back(std::move(entry));
}

bool CNkTileBuffer::WriteWholeIndex(CTileBufferDataset& entry, const TileCacheIndex& index) {
  const CacheFilePath path = IndexPath(entry.folderName);
  std::vector<uint8_t> bytes = WriteCacheIndex(index);
  const size_t levels = bytes.size();
  bytes.resize(levels + 4);
  WriteJournalMark(bytes.data() + levels);
  if (!nkos::WriteFileAtomicBelow(m_cacheFolderOs, path.File(), bytes.data(), bytes.size(), false))
    return false;
  entry.fileDevice = entry.fileInode = 0;
  nkos::AppendFileBelow file;
  if (file.Open(m_cacheFolderOs, path.File()) && file.Size() == bytes.size()) {
    entry.fileDevice = file.Device();
    entry.fileInode = file.Inode();
  }
  entry.journalStart = entry.fileEnd = bytes.size();
  entry.levelsBytes = levels;
  entry.journalRecords = 0;
  return true;
}

void CNkTileBuffer::AddRecord(CTileBufferDataset& entry, const CacheIndexRecord& record,
                              std::optional<uint32_t>* replaced) {
  std::unique_lock change(m_datasetsLock);
  if (replaced != nullptr) {
    *replaced = std::nullopt;
    const auto set = entry.index.find(record.sotId);
    if (set != entry.index.end()) {
      const auto cls = set->second.find(record.geoClassId);
      if (cls != set->second.end()) {
        const auto tile = cls->second.find(record.tileId);
        if (tile != cls->second.end())
          for (const CachedTileStamp& s : tile->second)
            if (s.flags == record.stamp.flags) *replaced = s.lastUpdateTime;
      }
    }
  }
  if (AddStamp(entry.index, record)) entry.pending.push_back(record);
}

void CNkTileBuffer::ReadOthersRecords(CTileBufferDataset& entry,
                                      const nkos::AppendFileBelow& file) {
  const size_t whole = (file.Size() - entry.fileEnd) / kCacheJournalRecordBytes;
  std::vector<uint8_t> records;
  if (whole == 0 || !file.ReadAt(entry.fileEnd, whole * kCacheJournalRecordBytes, records)) return;
  std::unique_lock change(m_datasetsLock);
  ApplyJournalRecords(records, entry.index);
  // They stand before this process's unsaved records in the file.
  for (const CacheIndexRecord& r : entry.pending) AddStamp(entry.index, r);
  entry.journalRecords += whole;
  entry.fileEnd += records.size();
}

void CNkTileBuffer::SaveIndex(CTileBufferDataset& entry, const CacheIndexRecord* record,
                              std::optional<uint32_t>* replaced) {
  const auto add = [&] {
    if (record != nullptr) AddRecord(entry, *record, replaced);
  };
  const CacheFilePath path = IndexPath(entry.folderName);
  if (!Fits(path)) {
    add();
    entry.pending.clear();  // never written: the index stays this process's alone
    return;
  }
  if (record == nullptr && entry.pending.empty()) return;
  nkos::AppendFileBelow& file = m_heldIndex;
  bool opened = m_heldIndexOf == &entry && file.StillNamed(m_cacheFolderOs, path.File());
  if (!opened) {
    m_heldIndexOf = nullptr;
    opened = file.Open(m_cacheFolderOs, path.File());
    if (opened) m_heldIndexOf = &entry;
  }
  const bool known = opened && entry.fileInode != 0 && file.Inode() == entry.fileInode &&
                     file.Device() == entry.fileDevice && entry.fileEnd >= entry.journalStart &&
                     file.Size() >= entry.fileEnd;
  if (known) {
    ReadOthersRecords(entry, file);
  } else if (opened) {
    // Replaced by another process (or never read by this one): learn where its journal goes.
    nkos::Buffer bytes;
    TileCacheIndex onDisk;
    CacheIndexLayout layout;
    if (file.ReadAll(bytes, 256u << 20) &&
        ReadCacheIndex({bytes.data, bytes.size}, onDisk, &layout) && layout.version == 2) {
      if (layout.journalStart == 0) {
        uint8_t mark[4];
        WriteJournalMark(mark);
        if (!file.Truncate(layout.levelsEnd) || !file.Append(mark, sizeof mark)) {
          add();
          return;
        }
        layout.journalStart = layout.wholeRecordsEnd = layout.levelsEnd + 4;
      }
      entry.fileDevice = file.Device();
      entry.fileInode = file.Inode();
      entry.journalStart = layout.journalStart;
      entry.fileEnd = layout.wholeRecordsEnd;
      entry.levelsBytes = layout.levelsEnd;
      entry.journalRecords = layout.records;
      // The file holds what every process stored; this one's unsaved records go on top.
      std::unique_lock change(m_datasetsLock);
      for (const CacheIndexRecord& r : entry.pending) AddStamp(onDisk, r);
      entry.index.swap(onDisk);
    } else {
      opened = false;  // refused (or of version 1): written anew below
    }
  }
  add();
  if (entry.pending.empty()) return;
  if (!opened) {
    // Missing or refused: the index of this process replaces it, what was stored since included.
    if (WriteWholeIndex(entry, entry.index)) entry.pending.clear();
    return;
  }
  // A writer killed inside an append leaves a cut record: the next one starts on a boundary.
  const uint64_t cut = (file.Size() - entry.journalStart) % kCacheJournalRecordBytes;
  if (cut != 0 && !file.Truncate(file.Size() - cut)) return;
  std::vector<uint8_t> records(entry.pending.size() * kCacheJournalRecordBytes);
  for (size_t i = 0; i < entry.pending.size(); ++i)
    WriteJournalRecord(entry.pending[i], records.data() + i * kCacheJournalRecordBytes);
  // A failed append keeps the records pending: the next store tries again.
  if (!file.Append(records.data(), records.size())) return;
  entry.journalRecords += entry.pending.size();
  entry.fileEnd = file.Size();
  entry.pending.clear();
  // Seldom: once the journal outgrows the levels, the file is rewritten from what it holds (the
  // stores of every process), so that loading it stays proportional to the index.
  if (entry.journalRecords * kCacheJournalRecordBytes <=
      std::max(entry.levelsBytes, kMinJournalBytes))
    return;
  nkos::Buffer bytes;
  TileCacheIndex merged;
  if (file.ReadAll(bytes, 256u << 20) && ReadCacheIndex({bytes.data, bytes.size}, merged))
    WriteWholeIndex(entry, merged);
}

void CNkTileBuffer::SaveIndex() {
  std::vector<CTileBufferDataset*> entries;
  {
    std::shared_lock search(m_datasetsLock);
    for (const auto& entry : m_datasets) entries.push_back(entry.get());
  }
  for (CTileBufferDataset* entry : entries) SaveIndex(*entry);
}

bool CNkTileBuffer::ReadTileFile(const std::string& folderName, const TileCacheKey& key,
                                 unsigned char** outData, uint32_t* outLen) const {
  CachePathText path;
  if (!MakeTileFileText(folderName, key, path) || !Fits(path.size())) return false;
  nkos::Buffer file;
  if (!m_root->ReadWholeFile(path.view(), file, kMaxBodyBytes)) return false;
  if (outLen != nullptr) *outLen = static_cast<uint32_t>(file.size);
  if (file.size == 0) return false;  // an empty body is never a hit
  *outData = file.Release();
  return true;
}

bool CNkTileBuffer::WriteTileFile(const std::string& folderName, const TileCacheKey& key,
                                  const void* data, uint32_t size) const {
  CacheFilePath path;
  if (!MakeTileFilePath(folderName, key, path) || !Fits(path)) return false;
  // The folder exists for all but the first store in it: made only when the write fails.
  const std::string file = path.File();
  if (m_root->WriteFileAtomic(file, data, size, false)) return true;
  MakeFolder(path);
  return m_root->WriteFileAtomic(file, data, size, false);
}

std::unordered_map<std::string, std::vector<std::string>>* CNkTileBuffer::FolderStrays(
    CTileBufferDataset& entry, const TileCacheKey& key, const CacheFilePath& path) const {
  const auto [found, fresh] = entry.strays.try_emplace(path.folder);
  if (!fresh) return &found->second;
  std::vector<std::string> names;
  if (!nkos::ListFilesBelow(m_cacheFolderOs, path.folder, names)) {
    entry.strays.erase(found);  // listed again at the next store there
    return nullptr;
  }
  // The files the index names there are replaced through their stamps; a file of a tile outside
  // the window (ids where the bucket wraps) only stays listed, and is still never removed unless
  // replaced.
  std::unordered_set<std::string> named;
  const bool allTiles =
      TileCacheKind(key) == kTileCacheTilesetJson && key.geoClassId == kNoGeoClassId;
  const int64_t bucket = TileBucket(key.tileId);
  const auto low = static_cast<int32_t>(std::max<int64_t>(bucket - 300, INT32_MIN));
  const auto high = static_cast<int32_t>(std::min<int64_t>(bucket + 300, INT32_MAX));
  for (const auto& [setId, classes] : entry.index) {
    const auto cls = classes.find(static_cast<int32_t>(key.geoClassId));
    if (cls == classes.end()) continue;
    const TileLevelIndex& tiles = cls->second;
    const auto last = allTiles ? tiles.end() : tiles.upper_bound(high);
    for (auto tile = allTiles ? tiles.begin() : tiles.lower_bound(low); tile != last; ++tile)
      for (const CachedTileStamp& stamp : tile->second) {
        const TileCacheKey namedKey{stamp.flags, stamp.lastUpdateTime, static_cast<uint32_t>(setId),
                                    key.geoClassId, static_cast<uint32_t>(tile->first)};
        CachePathText text;
        size_t nameStart = 0;
        if (MakeTileFileText(entry.folderName, namedKey, text, &nameStart) &&
            text.view().substr(0, nameStart - 1) == path.folder)
          named.emplace(text.view().substr(nameStart));
      }
  }
  std::string item;
  for (std::string& name : names)
    if (!named.contains(name) && TileFileItem(name, item))
      found->second[item].push_back(std::move(name));
  return &found->second;
}

void CNkTileBuffer::RemoveReplacedFiles(CTileBufferDataset& entry, const TileCacheKey& key,
                                        std::optional<uint32_t> replaced) const {
  CacheFilePath path;
  if (TileCacheKind(key) == kTileCacheBlockGlb || !MakeTileFilePath(entry.folderName, key, path))
    return;  // a block has no stamps: built once per variant
  if (replaced.has_value() && *replaced != key.lastUpdateTime) {
    TileCacheKey older = key;
    older.lastUpdateTime = *replaced;
    CachePathText file;
    if (MakeTileFileText(entry.folderName, older, file))
      nkos::DeleteFileBelow(m_cacheFolderOs, file.view());
  }
  // Also files left by other processes whose stores this one never read.
  auto* strays = FolderStrays(entry, key, path);
  std::string item;
  if (strays == nullptr || strays->empty() || !TileFileItem(key, item)) return;
  const auto found = strays->find(item);
  if (found == strays->end()) return;
  for (const std::string& name : found->second)
    if (IsReplacedTileFile(name, key))
      nkos::DeleteFileBelow(m_cacheFolderOs, path.folder + "/" + name);
  strays->erase(found);
}

const CTileBufferDataset* CNkTileBuffer::LookupDataset(const char* dataSourceName) {
  const bool trace = nkDebugTraceEnabled();
  if (!trace) {
    // The same spelling always gives the same folder: no folder name (and its hash) per lookup.
    std::shared_lock search(m_datasetsLock);
    for (auto it = m_datasets.rbegin(); it != m_datasets.rend(); ++it)
      if (!(*it)->name.empty() && (*it)->name == dataSourceName) return it->get();
  }
  std::string folderName;
  if (!DatasetFolderName(dataSourceName, folderName)) return nullptr;
  return FindOrLoadDataset(dataSourceName, folderName, trace);
}

bool CNkTileBuffer::FindItem(const char* dataSourceName, const TileCacheKey* key,
                             unsigned char** outData, uint32_t* outLen) {
  if (dataSourceName == nullptr || dataSourceName[0] == 0) return false;
  if (outLen != nullptr) *outLen = 0;
  if (key == nullptr) return false;
  const CTileBufferDataset* entry = LookupDataset(dataSourceName);
  if (entry == nullptr) return false;
  {
    // Only this process's stores change the index, each under the list's exclusive lock; the
    // file of a stamp is whole before the index names it (written under another name, renamed).
    std::shared_lock search(m_datasetsLock);
    if (!HasStamp(entry->index, static_cast<int32_t>(key->sotId),
                  static_cast<int32_t>(key->geoClassId), static_cast<int32_t>(key->tileId),
                  {key->flags, key->lastUpdateTime}))
      return false;
  }
  if (outData == nullptr) return true;
  return ReadTileFile(entry->folderName, *key, outData, outLen);
}

void CNkTileBuffer::AddItem(const char* dataSourceName, const TileCacheKey* key, const void* data,
                            uint32_t size) {
  std::string folderName;
  if (key == nullptr || (data == nullptr && size != 0) ||
      !KnownFolderName(dataSourceName, folderName))
    return;
  nkos::RwGate::ExclusiveGuard writer(Gate(), kWriterWaitMs);
  if (!writer.held()) return;
  if (!WriteTileFile(folderName, *key, data, size)) return;
  CTileBufferDataset* entry = FindOrLoadDataset(dataSourceName, folderName, false);
  if (entry == nullptr) {
    std::unique_lock change(m_datasetsLock);
    m_datasets.push_back(std::make_unique<CTileBufferDataset>());
    entry = m_datasets.back().get();
    entry->name = dataSourceName;
    entry->folderName = folderName;
  }
  const CacheIndexRecord record{static_cast<int32_t>(key->sotId),
                                static_cast<int32_t>(key->geoClassId),
                                static_cast<int32_t>(key->tileId),
                                {key->flags, key->lastUpdateTime}};
  std::optional<uint32_t> replaced;
  SaveIndex(*entry, &record, &replaced);
  SaveIndex();  // what other data sources could not save before
  // Only once the index names the new file: a writer that dies here leaves a stale file, which
  // the next store of the item removes, never an index entry without its file.
  RemoveReplacedFiles(*entry, *key, replaced);
}

bool CNkTileBuffer::ReadImage(const char* dataSourceName, const char* imageName,
                              unsigned char** outData, uint32_t* outLen) {
  std::string folderName;
  CacheFilePath path;
  if (outData == nullptr || outLen == nullptr || imageName == nullptr ||
      !DatasetFolderName(dataSourceName, folderName) ||
      !MakeImagePath(folderName, nkos::AnsiToOsPath(imageName), path) || !Fits(path))
    return false;
  nkos::Buffer file;
  if (!nkos::ReadWholeFileBelow(m_cacheFolderOs, path.File(), file, kMaxBodyBytes)) return false;
  *outLen = static_cast<uint32_t>(file.size);
  // An empty image is a hit; its buffer is still one the caller can free.
  *outData = file.size != 0 ? file.Release() : static_cast<unsigned char*>(std::malloc(1));
  return *outData != nullptr;
}

void CNkTileBuffer::WriteImage(const char* dataSourceName, const char* imageName, const void* data,
                               uint32_t size) {
  std::string folderName;
  CacheFilePath path;
  if (imageName == nullptr || (data == nullptr && size != 0) ||
      !DatasetFolderName(dataSourceName, folderName) ||
      !MakeImagePath(folderName, nkos::AnsiToOsPath(imageName), path) || !Fits(path))
    return;
  MakeFolder(path);
  nkos::WriteFileAtomicBelow(m_cacheFolderOs, path.File(), data, size, false);
}

}  // namespace nktiles
