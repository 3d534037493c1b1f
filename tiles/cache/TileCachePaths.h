// Where the tile cache keeps things, below the cache folder (all paths in the file system's
// UTF-8, '/' separated):
//   dataset folder          cache folder + dataset folder name (no separator added)
//   index                   <dataset>/cache.dat
//   b3dm, i3dm              <dataset>/<class>/<bucket>/<set>_<class>_<tile>_<0|1
//   simplified><suffix>.b3dm|.i3dm tileset JSON
//   <dataset>/<class>/<bucket>/<set>_<class>_<tile><suffix>.json tileset JSON, no class
//   <dataset>/subTilesets/<set>_<tile><suffix>.json block glb
//   <dataset>/glb/<set>_<block><suffix>.glb texture image           <dataset>/images/<first two
//   characters>/<rest of the name>
// Ids are printed as signed decimals. A path longer than kMaxCachePathBytes is refused rather
// than cut, since a cut path would name another item's file.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "cache/TileCacheKey.h"

namespace nktiles {

constexpr size_t kMaxCachePathBytes = 510;

// The dataset folder name of a data source: ASCII letters lower-cased, '\' turned into '/', cut
// at the first ".nkd" (so "Models/City.NKD" and "models\city.nkd" give "models/city", and
// "x.nkd.old" gives "x"). False when the result is empty or has a ".." component, which would
// lead out of the cache folder.
bool MakeTileBufferDatasetName(std::string_view dataSourceName, std::string& out);

struct CacheFilePath {
  std::vector<std::string> folders;  // to create, outermost first, below the dataset folder
  std::string file;
};

// False for a kind without a file form or a path that is too long.
bool MakeTileFilePath(const std::string& datasetFolder, const TileCacheKey& key,
                      CacheFilePath& out);
// False for a name that cannot name a file there: shorter than three bytes, starting with '.',
// holding a separator, ':' or a control character, first two bytes not ASCII, a rest of "." or
// "..", or a path that is too long.
bool MakeImagePath(const std::string& datasetFolder, std::string_view imageName,
                   CacheFilePath& out);

}  // namespace nktiles
