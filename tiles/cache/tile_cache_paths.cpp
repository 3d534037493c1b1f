// Folder and file names of the tile cache.
#include <charconv>
#include <cstdio>
#include <cstring>

#include "cache/TileCachePaths.h"
#include "nkframe/Sha256.h"

namespace nktiles {
namespace {
// Turns cache keys into folders and file names, and matches names found in the cache against keys.
// WriteStem builds the part that names and matches share, so a change there alters both the files
// written and the old files recognised. MakeTileFileText puts folder, stem, stamp and extension
// together in a bounded buffer, and MakeTileFilePath splits that text. The stamp sits between stem
// and extension, where IsReplacedTileFile and TileFileItem look for it.
constexpr std::string_view kStampMark = "_ver";

std::string Hex(uint32_t v) {
  char buf[16];
  auto end = std::to_chars(buf, buf + sizeof buf, v, 16).ptr;
  return std::string(buf, end);
}

// Compares whole components, so "a/../b" is caught while "a..b" passes.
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

// Brings spellings of one path to one text before hashing: "a\\b//c/" becomes "a/b/c". A lone "/"
// is kept.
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
  // Each call writes two digits and a NUL that the next call overwrites; the last NUL lands in
  // hex[16], which is why the buffer has 17 bytes.
  for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return std::string(hex, 16);
}

bool EndsWithNkd(std::string_view s) {
  return s.size() >= 4 && s.substr(s.size() - 4) == ".nkd";
}

// The name of the key's file without its stamp and extension; its extension in ext. False for a
// kind without a file form (or no room).
bool WriteStem(const TileCacheKey& key, CachePathText& out, std::string_view& ext) {
  const uint32_t kind = TileCacheKind(key);
  // Ids are written as signed numbers, so 0xFFFFFFFF appears as -1 in a name.
  const auto set = static_cast<int32_t>(key.sotId), cls = static_cast<int32_t>(key.geoClassId),
             tile = static_cast<int32_t>(key.tileId);
  if (kind == kTileCacheB3dm || kind == kTileCacheI3dm) {
    out.Dec(set).Put("_").Dec(cls).Put("_").Dec(tile);
    out.Put((key.flags & kTileCacheSimplified) ? "_1" : "_0");
    ext = kind == kTileCacheB3dm ? ".b3dm" : ".i3dm";
  } else if (kind == kTileCacheTilesetJson) {
    if (key.geoClassId != kNoGeoClassId)
      out.Dec(set).Put("_").Dec(cls).Put("_").Dec(tile);
    else
      out.Dec(set).Put("_").Dec(tile);
    ext = ".json";
  } else if (kind == kTileCacheBlockGlb) {
    out.Dec(set).Put("_").Dec(tile);
    ext = ".glb";
  } else {
    return false;
  }
  out.Put(MakeTileFileSuffix(key));
  return out.ok();
}

bool StemAndExtension(const TileCacheKey& key, std::string& stem, std::string& ext) {
  CachePathText text;
  std::string_view e;
  if (!WriteStem(key, text, e)) return false;
  stem.assign(text.view());
  ext.assign(e);
  return true;
}

bool IsLowerHex(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}
}  // namespace

// Builds a readable lower-case prefix plus a hash, so "Data/City.nkd" gives "data/city~" and 16
// hex digits. The hash is taken before lower-casing and before the extension or leading slash
// goes, so names that differ only in these share a prefix but not a result.
bool MakeTileBufferDatasetName(std::string_view dataSourceName, std::string& out) {
  const std::string canonical = CanonicalName(dataSourceName);
  if (canonical.empty() || HasDotComponent(canonical)) return false;
  std::string prefix = canonical.substr(canonical[0] == '/' ? 1 : 0);
  for (char& c : prefix)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // Works for ".NKD" as well, because the prefix is already lower-case here.
  if (EndsWithNkd(prefix)) prefix.resize(prefix.size() - 4);
  out = prefix + "~" + NameHash(canonical);
  return true;
}

CachePathText& CachePathText::Put(std::string_view part) {
  // One byte stays reserved for the terminator. A part that does not fit is left out whole, and a
  // later shorter one may still be added, so the text counts only while ok() holds.
  if (part.size() > sizeof m_text - 1 - m_size) {
    m_ok = false;
    return *this;
  }
  std::memcpy(m_text + m_size, part.data(), part.size());
  m_size += part.size();
  m_text[m_size] = 0;
  return *this;
}

CachePathText& CachePathText::Dec(int32_t v) {
  char buf[16];
  return Put(std::string_view(buf, std::to_chars(buf, buf + sizeof buf, v).ptr));
}

CachePathText& CachePathText::Hex(uint32_t v) {
  char buf[16];
  return Put(std::string_view(buf, std::to_chars(buf, buf + sizeof buf, v, 16).ptr));
}

// For folder "ds", a b3dm key with set 5, class 7, tile 101 and stamp 255 gives
// "ds/7/200/5_7_101_0", the variant suffix, then "_verff.b3dm". The text is appended to out, and
// on false a partial path may remain there.
bool MakeTileFileText(std::string_view datasetFolder, const TileCacheKey& key, CachePathText& out,
                      size_t* nameStart) {
  const uint32_t kind = TileCacheKind(key);
  out.Put(datasetFolder);
  if (kind == kTileCacheBlockGlb) {
    out.Put("/glb");
  } else if (kind == kTileCacheTilesetJson && key.geoClassId == kNoGeoClassId) {
    out.Put("/subTilesets");
  } else {
    out.Put("/").Dec(static_cast<int32_t>(key.geoClassId)).Put("/").Dec(TileBucket(key.tileId));
  }
  out.Put("/");
  if (nameStart != nullptr) *nameStart = out.size();
  std::string_view ext;
  if (!WriteStem(key, out, ext)) return false;
  // Blocks carry no stamp: a block is built once per variant.
  if (kind != kTileCacheBlockGlb) out.Put(kStampMark).Hex(key.lastUpdateTime);
  out.Put(ext);
  return out.ok() && out.size() <= kMaxCachePathBytes;
}

bool MakeTileFilePath(const std::string& datasetFolder, const TileCacheKey& key,
                      CacheFilePath& out) {
  CachePathText text;
  size_t nameStart = 0;
  if (!MakeTileFileText(datasetFolder, key, text, &nameStart)) return false;
  // The slash before nameStart belongs to neither part.
  out.folder.assign(text.view().substr(0, nameStart - 1));
  out.name.assign(text.view().substr(nameStart));
  return true;
}

// True for a file of the same tile and variant under another stamp; the file with the key's own
// stamp gives false.
bool IsReplacedTileFile(std::string_view fileName, const TileCacheKey& key) {
  std::string stem, ext;
  if (TileCacheKind(key) == kTileCacheBlockGlb || !StemAndExtension(key, stem, ext)) return false;
  // The length test keeps stem and extension from overlapping, which would make the subtraction
  // below wrap.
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

bool TileFileItem(std::string_view fileName, std::string& out) {
  std::string_view ext;
  for (std::string_view e : {".b3dm", ".i3dm", ".json"})
    if (fileName.ends_with(e)) ext = e;
  if (ext.empty()) return false;
  std::string_view stem = fileName.substr(0, fileName.size() - ext.size());
  // Only a last mark followed purely by lower-case hex digits is cut: "5_7_101_0_verff.b3dm"
  // becomes "5_7_101_0.b3dm". Otherwise the stem stays whole.
  if (const size_t mark = stem.rfind(kStampMark);
      mark != std::string_view::npos && IsLowerHex(stem.substr(mark + kStampMark.size())))
    stem = stem.substr(0, mark);
  out.assign(stem);
  out.append(ext);
  return true;
}

// Gives the same text as the overload above gives for this key's stamped file name, so the two can
// be compared.
bool TileFileItem(const TileCacheKey& key, std::string& out) {
  std::string ext;
  if (TileCacheKind(key) == kTileCacheBlockGlb || !StemAndExtension(key, out, ext)) return false;
  out += ext;
  return true;
}

// The first two characters choose the sub-folder: "abcd.png" goes to "images/ab" as "cd.png".
bool MakeImagePath(const std::string& datasetFolder, std::string_view imageName,
                   CacheFilePath& out) {
  // Three bytes at least, so that a name is left after the pair is taken off.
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
  // Checked after the split, since "ab.." would otherwise leave ".." as the file name.
  if (rest == "." || rest == "..") return false;
  out.folder = datasetFolder + "/images/" + std::string(imageName.substr(0, 2));
  out.name = std::string(rest);
  // The extra 1 counts the slash that joins folder and name.
  return out.folder.size() + 1 + out.name.size() <= kMaxCachePathBytes;
}

}  // namespace nktiles
