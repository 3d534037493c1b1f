// The sets of tilesets of a model database, with the names of their tables.
#include "modeldb_info/JsonAnswer.h"
#include "modeldb_info/ModelDbOpening.h"
#include "nkcore/table.h"
#include "nkcore/tileset.h"
#include "nktiles/ModelDbInfo.h"

namespace nktiles {

// Lists the sets of tilesets of one data source as JSON text. It opens the dataset, walks a cursor
// over its sets, collects their ids, types and table names in an array and returns that beside a
// zero "Error". A failure on the way returns an error answer through the same pointer.
char* GetSetOfTilesetListJson(const char* dataSource) {
  if (IsEmptyText(dataSource)) return ErrorAnswer(6, u"数据源参数为空!");
  ModelDbOpening db;
  ModelDbError error;
  if (!OpenModelDataset(dataSource, db, error)) return ErrorAnswer(error);

  CNkRef<CNkCursor> cursor(db.dataset->GetAllSetOfTilesets());
  if (!cursor) return ErrorAnswer(ErrorOfObject(db.dataset.get(), u"GetAllSetOfTilesets失败"));
  Json sets = Json::array();
  for (CNkRef<CNkRow> row(cursor->NextRow()); row; row = NkTake(cursor->NextRow())) {
    const auto* set = nk_cast<CNkSetOfTileset>(row.get());
    // A row of another class is passed over; if no row casts, the array stays empty and the call
    // ends in error 16.
    if (set == nullptr) continue;
    Json item = Json::object();
    item["sotId"] = set->GetId();
    item["type"] = U8(set->GetType());
    item["typeName"] = U8(set->GetTypeName());
    item["tilesetTable"] = U8(set->TilesetTableName());
    item["geoBlockTable"] = U8(set->GeoBlockTableName());
    item["materialTable"] = U8(set->MaterialTableName());
    sets.push_back(std::move(item));
  }
  if (sets.empty()) return ErrorAnswer(16, u"dataset为空");

  Json answer = Json::object();
  answer["Error"] = ErrorCodeZero();
  answer["setOfTileset"] = std::move(sets);
  return WriteJsonAnswer(std::move(answer));
}
}  // namespace nktiles
