// The URIs that a tileset document writes: the body of its tile and the documents of the tile's
// children. They follow one folder layout, relative to the document of a root tile (the top):
//   a document of a tile with class C lies in C/B(T)/ and is named S_C_T_ver<v><x>.json,
//   a document of a tile without a class lies in subTilesets/ and is named S_T_ver<v><x>.json,
//   a body lies beside its tile's document ("embed/" in front for the embedded form) and is
//   named S_C_T_<simplified>_ver<v><x>.b3dm (or .i3dm); the body of a root lies in C/B(T)/.
// S is the set of tilesets, B(T) the bucket of the tile id, v the last-update time in lower-case
// hexadecimal and x the variant letter. The URL router reads back only the name after the last
// '/', so the folders only have to agree with the client's relative resolution.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace nktiles {

constexpr int32_t kNoTileClass = -1;

// What the names of one tile are made of.
struct TileUriFacts {
  int32_t tileId = 0;
  int32_t geoClassId = kNoTileClass;  // -1: the tile has no class
  bool root = false;                  // its parent id is -1
  bool simplified = false;
  bool instanced = false;  // an i3dm body instead of a b3dm
  uint32_t lastUpdateTime = 0;
};

// ((T - 1) / 100 + 1) * 100 in signed 32-bit arithmetic, the division truncating toward zero:
// tiles 1 to 100 lie in bucket 100, 101 to 200 in bucket 200, tile 0 in bucket 100.
int32_t TileBucket(int32_t tileId);

// The content URI of `tile`'s own body in the document of that tile.
std::string TileBodyUri(int32_t setId, const TileUriFacts& tile, bool embed,
                        std::string_view variantSuffix);
// The content URI of `child`'s document in the document of `parent`.
std::string ChildDocumentUri(int32_t setId, const TileUriFacts& parent, const TileUriFacts& child,
                             std::string_view variantSuffix);

}  // namespace nktiles
