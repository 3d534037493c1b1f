// Folder and file names of the tile cache.
#include <charconv>
#include <cstdio>

#include "cache/TileCachePaths.h"
#include "nkframe/Sha256.h"

namespace nktiles {
namespace {
constexpr std::string_view kStampMark = "_ver";

std::string Dec(uint32_t id) {
  char buf[16];
  auto end = std::to_chars(buf, buf + sizeof buf, static_cast<int32_t>(id)).ptr;
  return std::string(buf, end);
}

std::string Hex(uint32_t v) {
  char buf[16];
  auto end = std::to_chars(buf, buf + sizeof buf, v, 16).ptr;
  return std::string(buf, end);
}

bool HasDotComponent(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "." || part == "..") return true;
    start = end + 1;
  }
  return false;
}

std::string CanonicalName(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string NameHash(std::string_view canonical) {
  Sha256Context sha;
  Sha256Update(&sha, reinterpret_cast<const uint8_t*>(canonical.data()), canonical.size());
  uint8_t digest[32];
  Sha256Final(&sha, digest);
  char hex[17];
  for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return std::string(hex, 16);
}

bool EndsWithNkd(std::string_view s) {
  return s.size() >= 4 && s.substr(s.size() - 4) == ".nkd";
}

// The name without its stamp and extension, and the extension, of the key's file.
bool StemAndExtension(const TileCacheKey& key, std::string& stem, std::string& ext) {
  const std::string set = Dec(key.sotId), cls = Dec(key.geoClassId), tile = Dec(key.tileId);
  const std::string suffix = MakeTileFileSuffix(key);
  const uint32_t kind = TileCacheKind(key);
  if (kind == kTileCacheB3dm || kind == kTileCacheI3dm) {
    stem =
        set + "_" + cls + "_" + tile + ((key.flags & kTileCacheSimplified) ? "_1" : "_0") + suffix;
    ext = kind == kTileCacheB3dm ? ".b3dm" : ".i3dm";
  } else if (kind == kTileCacheTilesetJson) {
    stem = key.geoClassId != kNoGeoClassId ? set + "_" + cls + "_" + tile : set + "_" + tile;
    stem += suffix;
    ext = ".json";
  } else if (kind == kTileCacheBlockGlb) {
    stem = set + "_" + tile + suffix;
    ext = ".glb";
  } else {
    return false;
  }
  return true;
}

bool IsLowerHex(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}
}  // namespace

bool MakeTileBufferDatasetName(std::string_view dataSourceName, std::string& out) {
  const std::string canonical = CanonicalName(dataSourceName);
  if (canonical.empty() || HasDotComponent(canonical)) return false;
  std::string prefix = canonical.substr(canonical[0] == '/' ? 1 : 0);
  for (char& c : prefix)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (EndsWithNkd(prefix)) prefix.resize(prefix.size() - 4);
  out = prefix + "~" + NameHash(canonical);
  return true;
}

bool MakeTileFilePath(const std::string& datasetFolder, const TileCacheKey& key,
                      CacheFilePath& out) {
  std::string stem, ext;
  if (!StemAndExtension(key, stem, ext)) return false;
  const uint32_t kind = TileCacheKind(key);
  if (kind == kTileCacheBlockGlb) {
    out.folder = datasetFolder + "/glb";
    out.name = stem + ext;  // blocks carry no stamp: a block is built once per variant
  } else {
    if (kind == kTileCacheTilesetJson && key.geoClassId == kNoGeoClassId)
      out.folder = datasetFolder + "/subTilesets";
    else
      out.folder = datasetFolder + "/" + Dec(key.geoClassId) + "/" +
                   Dec(static_cast<uint32_t>(TileBucket(key.tileId)));
    out.name = stem + std::string(kStampMark) + Hex(key.lastUpdateTime) + ext;
  }
  return out.folder.size() + 1 + out.name.size() <= kMaxCachePathBytes;
}

bool IsReplacedTileFile(std::string_view fileName, const TileCacheKey& key) {
  std::string stem, ext;
  if (TileCacheKind(key) == kTileCacheBlockGlb || !StemAndExtension(key, stem, ext)) return false;
  if (fileName.size() < stem.size() + ext.size() || !fileName.starts_with(stem) ||
      !fileName.ends_with(ext))
    return false;
  std::string_view middle =
      fileName.substr(stem.size(), fileName.size() - stem.size() - ext.size());
  if (middle.empty()) return true;  // the name of a cache without stamps in its names
  if (!middle.starts_with(kStampMark)) return false;
  middle.remove_prefix(kStampMark.size());
  return IsLowerHex(middle) && middle != Hex(key.lastUpdateTime);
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
  out.folder = datasetFolder + "/images/" + std::string(imageName.substr(0, 2));
  out.name = std::string(rest);
  return out.folder.size() + 1 + out.name.size() <= kMaxCachePathBytes;
}

}  // namespace nktiles
