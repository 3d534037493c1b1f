// The repair of a class's tiles after a deletion: stamps, empty tiles and their parents.
#include <optional>
#include <string>

#include "deletion/SqlIdList.h"
#include "deletion/TileRepair.h"
#include "nkcore/dataclass.h"
#include "nkcore/dbdatasource.h"
#include "nkcore/table.h"
#include "nkcore/tileset.h"
#include "nkfcu/NkRef.h"

namespace nktiles {
namespace {
constexpr uint32_t kNoClass = 0xFFFFFFFF;

std::u16string Where(const char16_t* field, int32_t id) {
  return std::u16string(field) + u" = " + CNkString::FromUtf8(std::to_string(id)).str();
}

// count(*) of the rows matching where; nothing when the query fails.
std::optional<int64_t> CountRows(CNkTable* table, const std::u16string& where) {
  CNkQueryFilter filter(where.c_str());
  filter.SetQueryFields(u"count(*)");
  CNkRef<CNkCursor> cursor(table->QueryRows(&filter));
  if (!cursor) return std::nullopt;
  CNkRef<CNkRow> row(cursor->NextRow());
  double n = 0;
  if (!row || !row->GetValue(0, &n)) return std::nullopt;
  return static_cast<int64_t>(n);
}

struct TileFacts {
  bool found = false;
  int32_t parent = -1;
  uint32_t geoClass = kNoClass;
};
// The tile's row; nothing when the query fails.
std::optional<TileFacts> ReadTile(CNkTilesetTable* tiles, int32_t tileId) {
  CNkQueryFilter filter(Where(u"OBJID", tileId).c_str());
  CNkRef<CNkCursor> cursor(tiles->QueryRows(&filter));
  if (!cursor) return std::nullopt;
  TileFacts facts;
  for (CNkRef<CNkRow> row(cursor->NextRow()); row; row = NkTake(cursor->NextRow())) {
    if (const auto* tile = nk_cast<CNkTile>(row.get())) {
      facts = {true, tile->GetParentTileId(), tile->GetGeoClassId()};
      break;
    }
  }
  return facts;
}

class TileStatements {
 public:
  TileStatements(CNkDBDataSource* database, const NkWChar* table, uint32_t now)
      : m_database(database), m_table(table), m_now(now) {}

  // A stamp never goes back and always moves, also for two deletions within one second.
  bool Stamp(int32_t tileId) {
    std::u16string sql = u"update " + m_table.str() +
                         u" set LastUpdateTime = max(LastUpdateTime + 1, " +
                         CNkString::FromUtf8(std::to_string(m_now)).str() + u") where OBJID in (" +
                         JoinIds({tileId}, 0, 1) + u")";
    return Run(sql);
  }
  bool Delete(const std::vector<int32_t>& tileIds) {
    return Run(u"delete from " + m_table.str() + u" where OBJID in (" +
               JoinIds(tileIds, 0, tileIds.size()) + u")");
  }
  bool ok() const { return m_ok; }

 private:
  bool Run(const std::u16string& sql) {
    bool done = m_database->ExecuteSQL(sql.c_str());
    m_ok = m_ok && done;
    return done;
  }
  CNkDBDataSource* m_database;
  CNkString m_table;
  uint32_t m_now;
  bool m_ok = true;
};

// A tile's parent may go with it only when it holds no object (of any class) and no other child.
bool ParentMayGo(CNkGeoClass* cls, const TileFacts& parent, int32_t parentId) {
  if (!parent.found) return false;
  if (parent.geoClass != kNoClass && parent.geoClass != static_cast<uint32_t>(cls->ClassId())) {
    return false;  // another class's tile: its objects are not counted here
  }
  std::optional<int64_t> objects = CountRows(cls, Where(u"TILE", parentId));
  return objects && *objects == 0;
}

void RepairTile(CNkGeoClass* cls, CNkTilesetTable* tiles, TileStatements& sql, int32_t tileId) {
  // A count that fails says nothing about the objects: the tile stays, with a new stamp.
  std::optional<int64_t> left = CountRows(cls, Where(u"TILE", tileId));
  if (!left || *left > 0) {
    sql.Stamp(tileId);
    return;
  }
  std::optional<TileFacts> tile = ReadTile(tiles, tileId);
  if (!tile) {
    sql.Stamp(tileId);
    return;
  }
  if (!tile->found) return;
  std::optional<int64_t> children = CountRows(tiles, Where(u"PARENT", tileId));
  if (!children || *children > 0) {
    sql.Stamp(tileId);  // a tile with children stays: its children would lose their place
    return;
  }
  if (tile->parent < 0) {
    sql.Delete({tileId});
    return;
  }
  std::optional<int64_t> siblings = CountRows(tiles, Where(u"PARENT", tile->parent));
  std::optional<TileFacts> parent =
      siblings && *siblings == 1 ? ReadTile(tiles, tile->parent) : std::nullopt;
  if (parent && ParentMayGo(cls, *parent, tile->parent)) {
    sql.Delete({tileId, tile->parent});
    // The tile above now lists a child that is gone; its document must be written again.
    if (parent->parent >= 0) sql.Stamp(parent->parent);
    return;
  }
  sql.Delete({tileId});
  sql.Stamp(tile->parent);
}
}  // namespace

bool DeleteObjectsOfTiles(CNkDBDataSource* database, CNkGeoClass* cls,
                          const std::vector<int32_t>& tileIds, uint32_t now) {
  if (tileIds.empty()) return true;
  CNkRef<CNkTilesetTable> tiles(cls->TilesetTable());
  if (!tiles) return false;
  TileStatements sql(database, tiles->TableName(), now);
  for (int32_t tileId : tileIds) RepairTile(cls, tiles.get(), sql, tileId);
  return sql.ok();
}
}  // namespace nktiles
