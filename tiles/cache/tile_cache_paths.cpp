// Folder and file names of the tile cache.
#include <charconv>

#include "cache/TileCachePaths.h"

namespace nktiles {
namespace {
std::string Dec(uint32_t id) {
  char buf[16];
  auto end = std::to_chars(buf, buf + sizeof buf, static_cast<int32_t>(id)).ptr;
  return std::string(buf, end);
}

bool HasParentComponent(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}
}  // namespace

bool MakeTileBufferDatasetName(std::string_view dataSourceName, std::string& out) {
  std::string name(dataSourceName);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '\\') c = '/';
  }
  if (size_t cut = name.find(".nkd"); cut != std::string::npos) name.resize(cut);
  if (name.empty() || HasParentComponent(name)) return false;
  out = std::move(name);
  return true;
}

bool MakeTileFilePath(const std::string& datasetFolder, const TileCacheKey& key,
                      CacheFilePath& out) {
  const std::string set = Dec(key.sotId), cls = Dec(key.geoClassId), tile = Dec(key.tileId);
  const std::string suffix = MakeTileFileSuffix(key);
  out.folders.clear();
  const uint32_t kind = TileCacheKind(key);
  if (kind == kTileCacheB3dm || kind == kTileCacheI3dm ||
      (kind == kTileCacheTilesetJson && key.geoClassId != kNoGeoClassId)) {
    const std::string classFolder = datasetFolder + "/" + cls;
    const std::string bucketFolder =
        classFolder + "/" + Dec(static_cast<uint32_t>(TileBucket(key.tileId)));
    out.folders = {classFolder, bucketFolder};
    std::string name = set + "_" + cls + "_" + tile;
    if (kind == kTileCacheTilesetJson) {
      name += suffix + ".json";
    } else {
      name += (key.flags & kTileCacheSimplified) ? "_1" : "_0";
      name += suffix + (kind == kTileCacheB3dm ? ".b3dm" : ".i3dm");
    }
    out.file = bucketFolder + "/" + name;
  } else if (kind == kTileCacheTilesetJson) {
    out.folders = {datasetFolder + "/subTilesets"};
    out.file = out.folders[0] + "/" + set + "_" + tile + suffix + ".json";
  } else if (kind == kTileCacheBlockGlb) {
    out.folders = {datasetFolder + "/glb"};
    out.file = out.folders[0] + "/" + set + "_" + tile + suffix + ".glb";
  } else {
    return false;
  }
  return out.file.size() <= kMaxCachePathBytes;
}

bool MakeImagePath(const std::string& datasetFolder, std::string_view imageName,
                   CacheFilePath& out) {
  if (imageName.size() < 3 || imageName[0] == '.') return false;
  for (char c : imageName) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  }
  // The sub-folder is a whole pair of characters only when both are single bytes.
  if (static_cast<unsigned char>(imageName[0]) >= 0x80 ||
      static_cast<unsigned char>(imageName[1]) >= 0x80)
    return false;
  const std::string_view rest = imageName.substr(2);
  if (rest == "." || rest == "..") return false;
  const std::string images = datasetFolder + "/images";
  const std::string sub = images + "/" + std::string(imageName.substr(0, 2));
  out.folders = {images, sub};
  out.file = sub + "/" + std::string(rest);
  return out.file.size() <= kMaxCachePathBytes;
}

}  // namespace nktiles
