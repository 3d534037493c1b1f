// The tile cache: lookups and stores under the gate, the index load and save, tile and image
// files.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "cache/CNkTileBuffer.h"
#include "cache/TileCachePaths.h"
#include "nkos/NkOsBelow.h"
#include "nkos/NkOsFile.h"
#include "nkos/NkOsLock.h"

namespace nktiles {
namespace {
constexpr uint32_t kReaderWaitMs = 10000;
constexpr uint32_t kWriterWaitMs = 20000;
constexpr uint64_t kMaxBodyBytes = std::numeric_limits<uint32_t>::max();
constexpr const char* kIndexFileName = "cache.dat";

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
}

bool CNkTileBuffer::DatasetFolderName(const char* dataSourceName, std::string& out) {
  if (dataSourceName == nullptr || dataSourceName[0] == 0) return false;
  return MakeTileBufferDatasetName(nkos::AnsiToOsPath(dataSourceName), out);
}

void CNkTileBuffer::MakeFolder(const CacheFilePath& path) const {
  // The cache folder itself is the registry's and may still be missing; below it no link counts.
  nkos::MakeDirs(m_cacheFolderOs);
  nkos::MakeDirsBelow(m_cacheFolderOs, path.folder);  // existing folders are the common case
}

bool CNkTileBuffer::Fits(const CacheFilePath& path) const {
  return !m_cacheFolderOs.empty() &&
         m_cacheFolderOs.size() + path.folder.size() + 1 + path.name.size() <= kMaxCachePathBytes;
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

void CNkTileBuffer::SaveIndex() {
  for (const auto& entry : m_datasets) {
    if (!entry->dirty) continue;
    const CacheFilePath path = IndexPath(entry->folderName);
    if (!Fits(path)) continue;
    const std::vector<uint8_t> bytes = WriteCacheIndex(entry->index);
    // A failed write keeps the entry dirty: the next store tries again.
    if (nkos::WriteFileAtomicBelow(m_cacheFolderOs, path.File(), bytes.data(), bytes.size(), false))
      entry->dirty = false;
  }
}

bool CNkTileBuffer::ReadTileFile(const std::string& folderName, const TileCacheKey& key,
                                 unsigned char** outData, uint32_t* outLen) const {
  CacheFilePath path;
  if (!MakeTileFilePath(folderName, key, path) || !Fits(path)) return false;
  nkos::Buffer file;
  if (!nkos::ReadWholeFileBelow(m_cacheFolderOs, path.File(), file, kMaxBodyBytes)) return false;
  if (outLen != nullptr) *outLen = static_cast<uint32_t>(file.size);
  if (file.size == 0) return false;  // an empty body is never a hit
  *outData = file.Release();
  return true;
}

bool CNkTileBuffer::WriteTileFile(const std::string& folderName, const TileCacheKey& key,
                                  const void* data, uint32_t size) const {
  CacheFilePath path;
  if (!MakeTileFilePath(folderName, key, path) || !Fits(path)) return false;
  MakeFolder(path);
  return nkos::WriteFileAtomicBelow(m_cacheFolderOs, path.File(), data, size, false);
}

void CNkTileBuffer::RemoveReplacedFiles(const std::string& folderName,
                                        const TileCacheKey& key) const {
  CacheFilePath path;
  std::vector<std::string> names;
  if (!MakeTileFilePath(folderName, key, path) ||
      !nkos::ListFilesBelow(m_cacheFolderOs, path.folder, names))
    return;
  // Also files left by other processes, whose index this one never saw.
  for (const std::string& name : names)
    if (IsReplacedTileFile(name, key))
      nkos::DeleteFileBelow(m_cacheFolderOs, path.folder + "/" + name);
}

bool CNkTileBuffer::FindItem(const char* dataSourceName, const TileCacheKey* key,
                             unsigned char** outData, uint32_t* outLen) {
  if (dataSourceName == nullptr || dataSourceName[0] == 0) return false;
  nkos::RwGate::SharedGuard reader(Gate(), kReaderWaitMs);
  if (outLen != nullptr) *outLen = 0;
  std::string folderName;
  if (!reader.held() || key == nullptr || !DatasetFolderName(dataSourceName, folderName))
    return false;
  const CTileBufferDataset* entry = FindOrLoadDataset(dataSourceName, folderName, true);
  if (entry == nullptr) return false;
  // Entries are never removed and their index changes only under the exclusive gate.
  const auto set = entry->index.find(static_cast<int32_t>(key->sotId));
  if (set == entry->index.end()) return false;
  const auto cls = set->second.find(static_cast<int32_t>(key->geoClassId));
  if (cls == set->second.end()) return false;
  const auto tile = cls->second.find(static_cast<int32_t>(key->tileId));
  if (tile == cls->second.end()) return false;
  bool stamped = false;
  for (const CachedTileStamp& s : tile->second) {
    if (s.flags == key->flags && s.lastUpdateTime == key->lastUpdateTime) {
      stamped = true;
      break;
    }
  }
  if (!stamped) return false;
  if (outData == nullptr) return true;
  return ReadTileFile(folderName, *key, outData, outLen);
}

void CNkTileBuffer::AddItem(const char* dataSourceName, const TileCacheKey* key, const void* data,
                            uint32_t size) {
  std::string folderName;
  if (key == nullptr || (data == nullptr && size != 0) ||
      !DatasetFolderName(dataSourceName, folderName))
    return;
  nkos::RwGate::ExclusiveGuard writer(Gate(), kWriterWaitMs);
  if (!writer.held()) return;
  if (!WriteTileFile(folderName, *key, data, size)) return;
  CTileBufferDataset* entry = FindOrLoadDataset(dataSourceName, folderName, false);
  std::unique_lock list(m_datasetsLock);  // readers are shut out by the gate; this is for the list
  if (entry == nullptr) {
    m_datasets.push_back(std::make_unique<CTileBufferDataset>());
    entry = m_datasets.back().get();
    entry->name = dataSourceName;
    entry->folderName = folderName;
  }
  entry->dirty = true;
  TileStampList& stamps =
      entry->index[static_cast<int32_t>(key->sotId)][static_cast<int32_t>(key->geoClassId)]
                  [static_cast<int32_t>(key->tileId)];
  auto same = std::find_if(stamps.rbegin(), stamps.rend(),
                           [&](const CachedTileStamp& s) { return s.flags == key->flags; });
  if (same != stamps.rend())
    same->lastUpdateTime = key->lastUpdateTime;
  else
    stamps.push_back({key->flags, key->lastUpdateTime});
  SaveIndex();
  // Only once the index names the new file: a writer that dies here leaves a stale file, which
  // the next store of the item removes, never an index entry without its file.
  RemoveReplacedFiles(folderName, *key);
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
