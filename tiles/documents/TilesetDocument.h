// The tileset document of one tile: a 3D Tiles document whose root is the tile itself (with its
// own body as content where it has one) and whose children are external tilesets, each child's
// content being the URI of that child's own document (the layout of documents/TileUris.h).
//
// Members, in this order:
//   "asset": {"version":"0.0","tilesetVersion":"1.2.3","gltfUpAxis":"Z"} (the bodies are z up)
//   "Norka": {"reuseTex":true,"CS":[a, 1/f, central meridian, false easting, false northing,
//             scale]} in the document of a root tile only; "CS" only when the set of tilesets
//             has a coordinate system
//   "geometricError": the tile's
//   "root": {"boundingVolume", "refine" ("ADD" or "REPLACE"), "geometricError",
//            "content" {"uri","boundingVolume"} (a tile with a class that is no root, or a
//            childless root with a class), "children" [{"boundingVolume","geometricError",
//            "content" {"uri","boundingVolume"}}...] (children in key order)}
// A content volume is the tile's content bounding volume, or a copy of its bounding volume.
#pragma once
#include <cstdint>

#include "nkcore/tileset.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkTypes.h"

namespace nktiles {

// The document of `tile` as a new UTF-8 text (freed with nkFreeMem), *outLen = its length + 1;
// NULL on failure with *outLen = 0. Takes over the caller's reference to the tile. A NULL suffix
// counts as empty. Errors: a tile without a tileset table, or whose child query gives no cursor,
// answers NULL without an error handle; a tile or a child without a bounding volume answers
// NULL with the error of that tile in *outError (outError may be NULL).
char* WriteTilesetJson(CNkTile* tile, bool embed, const NkWChar* variantSuffix, uint32_t* outLen,
                       NkErrorHandle* outError);

// Adds the "Norka" member of a root document. Takes over the reference to the table.
void WriteTilesetExtras(CMyJsonObj* document, CNkTilesetTable* table);

}  // namespace nktiles
