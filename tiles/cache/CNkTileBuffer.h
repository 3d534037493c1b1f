// CNkTileBuffer: the disk cache of what the tile service builds (b3dm and i3dm bodies, tileset
// JSON of one tile, block glb bodies, texture images). One folder per data source below the
// registry's cache folder, and per data source an in-memory index persisted there as
// "cache.dat" (TileCacheIndex.h, TileCachePaths.h). Nothing is ever evicted; a body is replaced
// only when the same tile and variant is stored again.
//
// Concurrency: the index is shared by the host's threads and guarded by the reader/writer gate
// "NorkaTileBuffer", which also spans processes. A lookup holds the gate shared (at most
// A store holds the gate exclusively (at most 20000 ms, else nothing is stored). A lookup takes no
// part in the gate: every file a store writes appears whole under its name (written under a
// temporary name and renamed), and the index it reads changes only under this process's list
// lock, held shared by the lookup and exclusively by a store for the change alone. Each process
// keeps its own index (a store first takes in the records other processes appended since its
// last one), so the stamp is part of every tile file's name: a lookup reads only the file built
// for the stamp it asks, and a late store of an older body in one process never replaces what
// another process serves for a newer stamp. A store removes the item's files of other stamps:
// the one of the stamp it replaces in the index, and those found in the folder, named by no
// stamp, at this process's first store there (the folder is listed once). "cache.dat" grows
// by one appended record per store and is rewritten whole (compacted) only when its journal
// outgrows its index levels (TileCacheIndex.h), always under the exclusive gate.
//
// Every path below the cache folder is opened without following a symbolic link (NkOsBelow.h):
// a link planted in the cache can lead no read or write out of it.
// Texture images have no index and take no part in the gate.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "cache/TileCacheIndex.h"
#include "cache/TileCacheKey.h"
#include "cache/TileCachePaths.h"
#include "nkos/NkOsBelow.h"

namespace nktiles {

struct CTileBufferDataset {
  std::string name;        // the data-source name as first given (case kept)
  std::string folderName;  // its dataset folder name; entries are matched by it
  TileCacheIndex index;
  // Changed only by stores, under the exclusive gate:
  std::vector<CacheIndexRecord> pending;  // stored but not yet in "cache.dat"
  // What this process knows of "cache.dat" as it last wrote it: the file (device and inode; 0
  // when unknown), where its journal starts and how large its parts are.
  uint64_t fileDevice = 0, fileInode = 0;
  size_t journalStart = 0, levelsBytes = 0, journalRecords = 0;
  size_t fileEnd = 0;  // how far this process has read or written it
  // Per folder this process stored into: the files found there at its first store that no stamp
  // of the index names (left by a writer killed before its record, or by earlier caches), by
  // item (TileFileItem); each removed when its item is stored.
  std::unordered_map<std::string, std::unordered_map<std::string, std::vector<std::string>>> strays;
};

class CNkTileBuffer {
 public:
  // The process's cache, made at the first call from the registry's cache folder (read once);
  // never destroyed.
  static CNkTileBuffer* GetInstance();

  // cacheFolder in the ANSI code page, put directly in front of the dataset folder names (so it
  // ends with a separator); NULL or empty: no cache.
  explicit CNkTileBuffer(const char* cacheFolder);
  CNkTileBuffer(const CNkTileBuffer&) = delete;
  CNkTileBuffer& operator=(const CNkTileBuffer&) = delete;

  // The cache folder, NULL when the registry names none; callers use the cache only when set.
  const char* CacheFolder() const { return m_hasCacheFolder ? m_cacheFolder.c_str() : nullptr; }

  // True when the key is in the data source's index and, with outData, its file was read whole
  // into a malloc'd buffer that the caller owns (freed with nkFreeMem) and *outLen its size.
  // *outLen is set to 0 first. An empty name answers false at once, touching nothing.
  bool FindItem(const char* dataSourceName, const TileCacheKey* key, unsigned char** outData,
                uint32_t* outLen);
  // Stores the body and records the key; a body that cannot be written leaves the index as it was.
  void AddItem(const char* dataSourceName, const TileCacheKey* key, const void* data,
               uint32_t size);
  // A cached texture image read whole into a malloc'd buffer (a file of size 0 is a hit).
  bool ReadImage(const char* dataSourceName, const char* imageName, unsigned char** outData,
                 uint32_t* outLen);
  void WriteImage(const char* dataSourceName, const char* imageName, const void* data,
                  uint32_t size);

 private:
  // The dataset folder name of an ANSI data-source name; false when it has none.
  static bool DatasetFolderName(const char* dataSourceName, std::string& out);
  // The same, taken from an entry of the same spelling where there is one (no hash per store).
  bool KnownFolderName(const char* dataSourceName, std::string& out) const;
  // The path below the cache folder fits the length limit.
  bool Fits(const CacheFilePath& path) const;
  bool Fits(size_t relativeBytes) const;
  // Makes the folder of a file about to be written.
  void MakeFolder(const CacheFilePath& path) const;
  // The entry of the folder name, loading its "cache.dat" once when the process has none yet;
  // NULL when there is still none. Takes m_datasetsLock itself.
  CTileBufferDataset* FindOrLoadDataset(const char* dataSourceName, const std::string& folderName,
                                        bool trace);
  // Under m_datasetsLock.
  CTileBufferDataset* FindDataset(const char* dataSourceName, const std::string& folderName,
                                  bool trace) const;
  // The entry of a lookup: the same spelling as an entry's name first, else by folder name.
  const CTileBufferDataset* LookupDataset(const char* dataSourceName);
  void LoadIndex(const char* dataSourceName, const std::string& folderName);
  // Under the exclusive gate: appends the pending records of every entry (or writes the file
  // whole where it is missing, refused or due for compaction).
  void SaveIndex();
  // Also brings the entry's index up to the file (other processes' stores) first, then adds
  // record (when given); *replaced: the time its flags had for its tile before, if any.
  void SaveIndex(CTileBufferDataset& entry, const CacheIndexRecord* record = nullptr,
                 std::optional<uint32_t>* replaced = nullptr);
  // Under the exclusive gate: applies the whole records of other processes from entry.fileEnd.
  void ReadOthersRecords(CTileBufferDataset& entry, const nkos::AppendFileBelow& file);
  // Under the exclusive gate: the stamp into the index and, when it changes it, into pending.
  void AddRecord(CTileBufferDataset& entry, const CacheIndexRecord& record,
                 std::optional<uint32_t>* replaced);
  // Writes "cache.dat" whole from index, with an empty journal; true when written.
  bool WriteWholeIndex(CTileBufferDataset& entry, const TileCacheIndex& index);
  bool ReadTileFile(const std::string& folderName, const TileCacheKey& key, unsigned char** outData,
                    uint32_t* outLen) const;
  bool WriteTileFile(const std::string& folderName, const TileCacheKey& key, const void* data,
                     uint32_t size) const;
  // Removes the item's files of other stamps beside the one just written: that of the stamp it
  // replaced in the index, and strays of the folder (listed at the first store there).
  void RemoveReplacedFiles(CTileBufferDataset& entry, const TileCacheKey& key,
                           std::optional<uint32_t> replaced) const;
  // The strays of the key's folder, listed once.
  std::unordered_map<std::string, std::vector<std::string>>* FolderStrays(
      CTileBufferDataset& entry, const TileCacheKey& key, const CacheFilePath& path) const;

  bool m_hasCacheFolder = false;
  std::string m_cacheFolder;    // ANSI, as the registry gave it
  std::string m_cacheFolderOs;  // the same in the file system's form, '/'-ended: the root
  std::unique_ptr<nkos::HeldRoot> m_root;  // of lookups' reads
  // The list and the indexes in it: shared for a search or a lookup, exclusive to append an
  // entry or change an index (a store also holds the exclusive gate then). Entries are never
  // removed.
  mutable std::shared_mutex m_datasetsLock;
  std::vector<std::unique_ptr<CTileBufferDataset>> m_datasets;
  // The "cache.dat" of the entry stored into last, kept open from one store to the next (a
  // crawl stores into one entry many times); used under the exclusive gate only.
  const CTileBufferDataset* m_heldIndexOf = nullptr;
  nkos::AppendFileBelow m_heldIndex;
};

// One trace line per name comparison of a lookup, when tracing is on.
void TraceFindItemComparison(const std::string& entryName, const char* dataSourceName);

}  // namespace nktiles
