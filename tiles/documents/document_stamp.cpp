// The stamp of a tile's cached tileset document: a digest over the tile's and its children's
// stamps.
#include <algorithm>
#include <utility>
#include <vector>

#include "documents/DocumentStamp.h"
#include "nkcore/table.h"
#include "nkfcu/NkRef.h"
#include "nkfcu/NkString.h"
#include "nkframe/Sha256.h"

namespace nktiles {
namespace {
void AddU32(Sha256Context& sha, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                        static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  Sha256Update(&sha, b, sizeof b);
}
}  // namespace

bool TilesetDocumentStamp(CNkTilesetTable* table, const CNkTile& tile, uint32_t* outStamp) {
  if (table == nullptr || outStamp == nullptr) return false;
  // Bound, not written into the text: one prepared statement serves every tile.
  CNkQueryFilter filter(u"PARENT=?");
  filter.Bindings().Int(static_cast<int32_t>(tile.GetTileId()));
  filter.SetQueryFields(u"OBJID,LastUpdateTime");
  CNkRef<CNkCursor> rows(table->QueryRows(&filter, true));
  if (!rows) return false;
  std::vector<std::pair<int32_t, uint32_t>> children;
  while (CNkRow* row = rows->NextRow()) {
    CNkRef<CNkRow> held(row);
    int32_t id = 0;
    double stamp = 0;  // NULL reads as 0, as the tile's own getter answers
    if (!row->GetValue(0, &id)) return false;
    row->GetValue(1, &stamp);
    children.emplace_back(id, static_cast<uint32_t>(static_cast<int64_t>(stamp)));
  }
  if (rows->GetErrorCode() != 0) return false;
  std::sort(children.begin(), children.end());
  Sha256Context sha;
  AddU32(sha, tile.GetLastUpdateTime());
  AddU32(sha, static_cast<uint32_t>(children.size()));
  for (const auto& [id, stamp] : children) {
    AddU32(sha, static_cast<uint32_t>(id));
    AddU32(sha, stamp);
  }
  uint8_t digest[32];
  Sha256Final(&sha, digest);
  *outStamp = static_cast<uint32_t>(digest[0]) | static_cast<uint32_t>(digest[1]) << 8 |
              static_cast<uint32_t>(digest[2]) << 16 | static_cast<uint32_t>(digest[3]) << 24;
  return true;
}

}  // namespace nktiles
