// The tile cache: lookups and stores under the gate, the index load and save, tile and image
// files.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "cache/CNkTileBuffer.h"
#include "cache/TileCachePaths.h"
#include "nkos/NkOsFile.h"
#include "nkos/NkOsLock.h"

namespace nktiles {
namespace {
constexpr uint32_t kReaderWaitMs = 10000;
constexpr uint32_t kWriterWaitMs = 20000;
constexpr uint64_t kMaxBodyBytes = std::numeric_limits<uint32_t>::max();
constexpr const char* kIndexFileName = "/cache.dat";

nkos::RwGate& Gate() {
  return nkos::RwGate::Get(u"NorkaTileBuffer");
}

bool MakeFolders(const CacheFilePath& path) {
  return path.folders.empty() || nkos::MakeDirs(path.folders.back());
}
}  // namespace

CNkTileBuffer::CNkTileBuffer(const char* cacheFolder) {
  if (cacheFolder == nullptr || cacheFolder[0] == 0) return;
  m_hasCacheFolder = true;
  m_cacheFolder = cacheFolder;
  m_cacheFolderOs = nkos::AnsiToOsPath(cacheFolder);
}

bool CNkTileBuffer::DatasetFolderName(const char* dataSourceName, std::string& out) {
  if (dataSourceName == nullptr || dataSourceName[0] == 0) return false;
  return MakeTileBufferDatasetName(nkos::AnsiToOsPath(dataSourceName), out);
}

bool CNkTileBuffer::GetDatasetFolder(std::string& out, const std::string& folderName,
                                     bool create) const {
  if (m_cacheFolderOs.empty()) return false;
  out = m_cacheFolderOs + folderName;
  if (out.size() > kMaxCachePathBytes) return false;
  if (create) nkos::MakeDirs(out);  // an existing folder is the common case
  return true;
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
  std::string folder;
  if (!GetDatasetFolder(folder, folderName, false)) return;
  nkos::Buffer file;
  // An index of 256 MiB would hold tens of millions of stamps; anything larger is not ours.
  if (!nkos::ReadWholeFile(folder + kIndexFileName, file, 256u << 20)) return;
  auto entry = std::make_unique<CTileBufferDataset>();
  if (!ReadCacheIndex({file.data, file.size}, entry->index)) return;  // counts as no index
  entry->name = dataSourceName;
  entry->folderName = folderName;
  m_datasets.push_back(std::move(entry));
}

void CNkTileBuffer::SaveIndex() {
  for (const auto& entry : m_datasets) {
    if (!entry->dirty) continue;
    std::string folder;
    if (!GetDatasetFolder(folder, entry->folderName, false)) continue;
    const std::vector<uint8_t> bytes = WriteCacheIndex(entry->index);
    // A failed write keeps the entry dirty: the next store tries again.
    if (nkos::WriteFileAtomic(folder + kIndexFileName, bytes.data(), bytes.size(), false))
      entry->dirty = false;
  }
}

bool CNkTileBuffer::ReadTileFile(const std::string& folderName, const TileCacheKey& key,
                                 unsigned char** outData, uint32_t* outLen) const {
  std::string folder;
  CacheFilePath path;
  if (!GetDatasetFolder(folder, folderName, false) || !MakeTileFilePath(folder, key, path))
    return false;
  nkos::Buffer file;
  if (!nkos::ReadWholeFile(path.file, file, kMaxBodyBytes)) return false;
  if (outLen != nullptr) *outLen = static_cast<uint32_t>(file.size);
  if (file.size == 0) return false;  // an empty body is never a hit
  *outData = file.Release();
  return true;
}

bool CNkTileBuffer::WriteTileFile(const std::string& folderName, const TileCacheKey& key,
                                  const void* data, uint32_t size) const {
  std::string folder;
  CacheFilePath path;
  if (!GetDatasetFolder(folder, folderName, true) || !MakeTileFilePath(folder, key, path))
    return false;
  MakeFolders(path);
  return nkos::WriteFileAtomic(path.file, data, size, false);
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
}

bool CNkTileBuffer::ReadImage(const char* dataSourceName, const char* imageName,
                              unsigned char** outData, uint32_t* outLen) {
  std::string folderName, folder;
  CacheFilePath path;
  if (outData == nullptr || outLen == nullptr || imageName == nullptr ||
      !DatasetFolderName(dataSourceName, folderName) ||
      !GetDatasetFolder(folder, folderName, false) ||
      !MakeImagePath(folder, nkos::AnsiToOsPath(imageName), path))
    return false;
  nkos::Buffer file;
  if (!nkos::ReadWholeFile(path.file, file, kMaxBodyBytes)) return false;
  *outLen = static_cast<uint32_t>(file.size);
  // An empty image is a hit; its buffer is still one the caller can free.
  *outData = file.size != 0 ? file.Release() : static_cast<unsigned char*>(std::malloc(1));
  return *outData != nullptr;
}

void CNkTileBuffer::WriteImage(const char* dataSourceName, const char* imageName, const void* data,
                               uint32_t size) {
  std::string folderName, folder;
  CacheFilePath path;
  if (imageName == nullptr || (data == nullptr && size != 0) ||
      !DatasetFolderName(dataSourceName, folderName) ||
      !GetDatasetFolder(folder, folderName, true) ||
      !MakeImagePath(folder, nkos::AnsiToOsPath(imageName), path))
    return;
  MakeFolders(path);
  nkos::WriteFileAtomic(path.file, data, size, false);
}

}  // namespace nktiles
