// The stamp a tile's cached tileset document is kept under. A document names its children by
// their own stamps ("_ver<v>" in their URIs), so the tile's own last-update time does not cover
// it: the stamp is a digest of the tile's last-update time and of the id and last-update time of
// every child, and changes whenever a child is stamped, added or deleted.
#pragma once
#include <cstdint>

#include "nkcore/tileset.h"

namespace nktiles {

// False when the children cannot be read (the document is then neither looked up nor stored).
bool TilesetDocumentStamp(CNkTilesetTable* table, const CNkTile& tile, uint32_t* outStamp);

}  // namespace nktiles
