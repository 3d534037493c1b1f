// The grammar of tile URLs of writable data sources (see TileUrlRoute.h). The extension and the
// "_ver" suffix are looked for in the file name only, so a folder such as "/data_v2.1/" never cuts
// the path.
#include "router/TileUrlRoute.h"

namespace nktiles {
namespace {

// Reads a tile URL path into a TileUrlRoute by text work alone. RouteTileUrl trims the path,
// unifies its separators, splits off file name and extension and picks a branch: "/images/" means
// a texture, a "/blk/" folder a glb, the rest a document or tile body. The latter two branches cut
// the variant letter off the name before they read its ids. A path that does not fit gives a route
// of kind kError.
constexpr uint32_t kNoId = 0xFFFFFFFFu;
constexpr size_t kShortPathUnits = 512;

// The kind kError and type -1 come from the defaults of TileUrlRoute.
TileUrlRoute Error(std::u16string text) {
  TileUrlRoute route;
  route.errorCode = 6;
  route.errorText = std::move(text);
  return route;
}

// The variant letters of tile and document names.
struct VariantLetter {
  bool gltf2, draco, raw;
};
// Expects a lower-case letter. For an unknown one out is not written, so a caller that ignores the
// result must set it beforehand.
bool ReadVariantLetter(char16_t letter, VariantLetter& out) {
  switch (letter) {
    case u'j':
      out = {true, false, true};
      return true;
    case u'k':
      out = {true, true, true};
      return true;
    case u'm':
      out = {false, false, true};
      return true;
    case u'n':
      out = {true, false, false};
      return true;
    case u'r':
      out = {true, true, false};
      return true;
    default:
      return false;
  }
}

// One path component: not empty, "." or "..", without separators, ':' or control characters.
bool IsPlainFileName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name)
    if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u':') return false;
  return true;
}

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

char16_t ToLowerAscii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

TileUrlRoute RouteDocumentOrBody(std::u16string_view name, std::u16string_view ext,
                                 std::u16string_view receivedPath, bool embed) {
  VariantLetter variant{false, false, false};
  const size_t ver = name.find(u"_ver");
  if (ver != std::u16string_view::npos) {
    // At least one character must follow "_ver", or the suffix's own "r" would be taken for a
    // variant. "7_5_1_0_ver5f1a2b3cn" gives n, so glTF 2.0, and leaves "7_5_1_0".
    if (name.size() - ver > 4) ReadVariantLetter(ToLowerAscii(name.back()), variant);
    name = name.substr(0, ver);
  }
  TileUrlRoute route;
  route.version = variant.gltf2 ? 512 : 256;
  route.draco = variant.gltf2 && variant.draco;
  route.compiled = !variant.raw;
  route.embed = embed;

  uint32_t ids[3] = {0, 0, 0};
  const int count = ParseUrlIds(name, ids);
  if (count < 0) return Error(u"URL Error!!!");
  if (ext == u".json") {
    if (count < 2) return Error(u"Invalid id number!!!");
    route.kind = TileUrlKind::kTileset;
    route.type = kUrlTileset;
    route.setId = ids[0];
    // Two ids are set and tile: "7_150.json" is tile 150 of set 7 without a class.
    if (count == 2) {
      route.classId = kNoId;
      route.tileId = ids[1];
    } else {
      // Class 0 means none, so "7_0_150" gives the same route as "7_150".
      route.classId = ids[1] == 0 ? kNoId : ids[1];
      route.tileId = ids[2];
      if (route.tileId == 0) route.tileId = kNoId;
      // "-1" already reads as kNoId, so "7_5_0" and "7_5_-1" both ask for the root. The two-id
      // form does not pass here and keeps kUrlTileset.
      if (route.tileId == kNoId) route.type = kUrlRootTileset;
    }
    return route;
  }
  if (ext == u".b3dm" || ext == u".i3dm") {
    if (count < 3) return Error(u"Invalid id number!!!");
    route.kind = TileUrlKind::kTileBody;
    route.type = ext == u".b3dm" ? kUrlB3dm : kUrlI3dm;
    route.setId = ids[0];
    // Unlike in documents, class and tile are passed on as written, 0 included.
    route.classId = ids[1];
    route.tileId = ids[2];
    return route;
  }
  // Extensions compare exactly, so ".JSON" ends here too.
  return Error(u"Unsupport file type " + std::u16string(receivedPath));
}

TileUrlRoute RouteBlock(std::u16string_view name, std::u16string_view ext, bool embed) {
  TileUrlRoute route;
  route.embed = embed;
  bool gltf2 = false, draco = false;
  // The ending is cut only for a known letter: "7_tree_n" becomes "7_tree" with version 512, while
  // "7_tree_x" stays whole.
  if (name.size() >= 2 && name[name.size() - 2] == u'_') {
    VariantLetter variant;
    if (ReadVariantLetter(ToLowerAscii(name.back()), variant)) {
      gltf2 = variant.gltf2;
      draco = variant.draco;
      name.remove_suffix(2);
    }
  }
  route.version = gltf2 ? 512 : 256;
  route.draco = gltf2 && draco;
  route.type = kUrlGlb;

  constexpr std::u16string_view kInbuilt = u"nkinbuilt_";
  if (name.starts_with(kInbuilt)) {
    // The extension goes back on after the variant is cut, so "nkinbuilt_car_n.glb" names
    // "car.glb".
    route.name = name.substr(kInbuilt.size());
    route.name += ext;
    // The file must lie in the project's built-in folder itself.
    if (!IsPlainFileName(route.name)) return Error(u"URL Error!!!");
    route.kind = TileUrlKind::kInbuiltGlb;
    return route;
  }
  // The first '_' ends the set id and later ones belong to the block name: "7_oak_tree" is
  // "oak_tree" of set 7.
  const size_t underscore = name.find(u'_');
  if (underscore == std::u16string_view::npos || underscore == 0) return Error(u"URL Error!!!");
  uint32_t ids[3] = {0, 0, 0};
  // The count can be ignored: the text is not empty and holds no '_', so exactly one id is read.
  ParseUrlIds(name.substr(0, underscore), ids);
  route.kind = TileUrlKind::kBlock;
  route.setId = ids[0];
  route.name = name.substr(underscore + 1);
  return route;
}

}  // namespace

TileUrlRoute RouteTileUrl(std::u16string_view receivedPath) {
  size_t first = 0, last = receivedPath.size();
  while (first < last && IsBlank(receivedPath[first])) ++first;
  while (last > first && IsBlank(receivedPath[last - 1])) --last;
  // The trimmed path with '/' separators and a leading '/', on the stack when it fits.
  const bool slash = first == last || (receivedPath[first] != u'/' && receivedPath[first] != u'\\');
  // Counts the added slash: "7_5_150.json" has 12 characters and needs 13. No NUL is stored, so a
  // size of 512 still fits the stack.
  const size_t size = last - first + (slash ? 1 : 0);
  char16_t shortPath[kShortPathUnits];
  std::u16string longPath;
  char16_t* out = shortPath;
  if (size > kShortPathUnits) {
    longPath.resize(size);
    out = longPath.data();
  }
  if (slash) out[0] = u'/';
  for (size_t i = first; i < last; ++i)
    out[i - first + (slash ? 1 : 0)] = receivedPath[i] == u'\\' ? u'/' : receivedPath[i];
  const std::u16string_view full(out, size);
  // The leading '/' means rfind finds one, and lets "blk/7_a.glb" match "/blk/" though it came
  // without a slash.
  const size_t nameStart = full.rfind(u'/') + 1;
  const std::u16string_view folders = full.substr(0, nameStart);
  std::u16string_view name = full.substr(nameStart);

  // Tested before the extension is split off, because a texture's name keeps it.
  if (full.find(u"/images/") != std::u16string_view::npos) {
    TileUrlRoute route;
    route.kind = TileUrlKind::kTexture;
    route.type = kUrlTexture;
    route.name = name;
    return route;
  }
  std::u16string_view ext;
  // Without a dot the extension stays empty, which RouteDocumentOrBody refuses but RouteBlock
  // accepts.
  if (const size_t dot = name.rfind(u'.'); dot != std::u16string_view::npos) {
    ext = name.substr(dot);
    name = name.substr(0, dot);
  }
  const bool embed = full.find(u"/embed/") != std::u16string_view::npos;
  if (folders.find(u"/blk/") == std::u16string_view::npos)
    return RouteDocumentOrBody(name, ext, receivedPath, embed);
  return RouteBlock(name, ext, embed);
}

}  // namespace nktiles
