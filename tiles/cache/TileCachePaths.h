// Where the tile cache keeps things, below the cache folder (all paths in the file system's
// UTF-8, '/' separated, relative to the cache folder):
//   dataset folder   the dataset folder name of the data source (MakeTileBufferDatasetName)
//   index            <dataset>/cache.dat
//   b3dm, i3dm       <dataset>/<class>/<bucket>/<set>_<class>_<tile>_<0|1 simplified><suffix>
//                    _ver<stamp>.b3dm|.i3dm
//   tileset JSON     <dataset>/<class>/<bucket>/<set>_<class>_<tile><suffix>_ver<stamp>.json
//   ... no class     <dataset>/subTilesets/<set>_<tile><suffix>_ver<stamp>.json
//   block glb        <dataset>/glb/<set>_<block><suffix>.glb
//   texture image    <dataset>/images/<first two characters>/<rest of the name>
// Ids are printed as signed decimals, stamps in lower-case hexadecimal. The stamp is part of a
// file's name so that a body is only ever read for the stamp it was built for, whichever process
// wrote it last. A path longer than kMaxCachePathBytes is refused rather than cut, since a cut
// path would name another item's file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cache/TileCacheKey.h"

namespace nktiles {

constexpr size_t kMaxCachePathBytes = 510;

// The dataset folder name of a data source, one of its own for every spelling of a name: the
// name with '\' turned into '/', runs of '/' and a trailing '/' dropped, is the canonical name;
// the folder is a readable prefix of it (ASCII lower-cased, a leading '/' and a final ".nkd"
// dropped) followed by "~" and 16 hexadecimal digits of the SHA-256 of the whole canonical
// name. So "demo/city.nkd" gives "demo/city~<hash>", and "demo/city.nkd.private.nkd" another
// folder. False when the name is empty or has a "." or ".." component.
bool MakeTileBufferDatasetName(std::string_view dataSourceName, std::string& out);

struct CacheFilePath {
  std::string folder;  // relative to the cache folder; created before a write
  std::string name;    // of the file in it
  std::string File() const { return folder + "/" + name; }
};

// A path below the cache folder built on the stack: the lookups of cache hits allocate nothing
// for it. A part that does not fit marks the text as not ok.
class CachePathText {
 public:
  CachePathText& Put(std::string_view part);
  CachePathText& Dec(int32_t v);
  CachePathText& Hex(uint32_t v);
  bool ok() const { return m_ok; }
  size_t size() const { return m_size; }
  std::string_view view() const { return {m_text, m_size}; }

 private:
  char m_text[2 * kMaxCachePathBytes + 2];
  size_t m_size = 0;
  bool m_ok = true;
};

// The key's file as "folder/name" relative to the cache folder; *nameStart (when given) where
// its name starts. False for a kind without a file form or a path that is too long.
bool MakeTileFileText(std::string_view datasetFolder, const TileCacheKey& key, CachePathText& out,
                      size_t* nameStart = nullptr);
// The same, split into folder and name.
bool MakeTileFilePath(const std::string& datasetFolder, const TileCacheKey& key,
                      CacheFilePath& out);
// True for the name of a file of the same item as the key (same folder assumed) under another
// stamp, or under the name without a stamp that earlier caches used: files a store replaces.
bool IsReplacedTileFile(std::string_view fileName, const TileCacheKey& key);
// The item a file stands for, whatever its stamp: its name without "_ver<stamp>". False for a
// name of no stamped kind (".b3dm", ".i3dm", ".json").
bool TileFileItem(std::string_view fileName, std::string& out);
// The same for a key; false for a block glb or a kind without a file form.
bool TileFileItem(const TileCacheKey& key, std::string& out);
// False for a name that cannot name a file there: shorter than three bytes, starting with '.',
// holding a separator, ':' or a control character, first two bytes not ASCII, a rest of "." or
// "..", or a path that is too long.
bool MakeImagePath(const std::string& datasetFolder, std::string_view imageName,
                   CacheFilePath& out);

}  // namespace nktiles
