// Bucket arithmetic and the URI table of tileset documents.
#include "documents/TileUris.h"

#include <charconv>

namespace nktiles {
namespace {

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}
void AppendHex(std::string& out, uint32_t v) {
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, 16);
  out.append(buf, end);
}
// "_ver" v x, the common tail of every name.
void AppendStamp(std::string& out, uint32_t lastUpdate, std::string_view suffix) {
  out += "_ver";
  AppendHex(out, lastUpdate);
  out += suffix;
}
// C "/" B(T) "/"
void AppendClassFolder(std::string& out, const TileUriFacts& t) {
  AppendInt(out, t.geoClassId);
  out += '/';
  AppendInt(out, TileBucket(t.tileId));
  out += '/';
}
// S_C_T_ver<v><x>.json or S_T_ver<v><x>.json
void AppendDocumentName(std::string& out, int32_t setId, const TileUriFacts& t,
                        std::string_view suffix) {
  AppendInt(out, setId);
  out += '_';
  if (t.geoClassId != kNoTileClass) {
    AppendInt(out, t.geoClassId);
    out += '_';
  }
  AppendInt(out, t.tileId);
  AppendStamp(out, t.lastUpdateTime, suffix);
  out += ".json";
}

}  // namespace

int32_t TileBucket(int32_t tileId) {
  // Computed wide and wrapped back, so the extremes of the id range cannot overflow.
  int64_t bucket = (static_cast<int64_t>(tileId) - 1) / 100 * 100 + 100;
  return static_cast<int32_t>(static_cast<uint32_t>(bucket));
}

std::string TileBodyUri(int32_t setId, const TileUriFacts& tile, bool embed,
                        std::string_view variantSuffix) {
  std::string out;
  out.reserve(64);
  if (tile.root) AppendClassFolder(out, tile);
  if (embed) out += "embed/";
  AppendInt(out, setId);
  out += '_';
  AppendInt(out, tile.geoClassId);
  out += '_';
  AppendInt(out, tile.tileId);
  out += tile.simplified ? "_1" : "_0";
  AppendStamp(out, tile.lastUpdateTime, variantSuffix);
  out += tile.instanced ? ".i3dm" : ".b3dm";
  return out;
}

std::string ChildDocumentUri(int32_t setId, const TileUriFacts& parent, const TileUriFacts& child,
                             std::string_view variantSuffix) {
  std::string out;
  out.reserve(64);
  const bool childHasClass = child.geoClassId != kNoTileClass;
  const bool parentHasClass = parent.geoClassId != kNoTileClass;
  if (parent.root) {
    // The top: every child document lies one or two folders down, whatever the root's class.
    if (childHasClass)
      AppendClassFolder(out, child);
    else
      out += "subTilesets/";
  } else if (parentHasClass) {
    // The parent's document lies in Cp/B(Tp)/.
    if (!childHasClass) {
      out += "../../subTilesets/";
    } else if (child.geoClassId != parent.geoClassId) {
      out += "../../";
      AppendClassFolder(out, child);
    } else if (TileBucket(child.tileId) != TileBucket(parent.tileId)) {
      out += "../";
      AppendInt(out, TileBucket(child.tileId));
      out += '/';
    }
  } else if (childHasClass) {
    // The parent's document lies in subTilesets/.
    out += "../";
    AppendClassFolder(out, child);
  }
  AppendDocumentName(out, setId, child, variantSuffix);
  return out;
}

}  // namespace nktiles
