// The materials of one set of tilesets, grouped by technique.
#include <map>
#include <vector>

#include "modeldb_info/JsonAnswer.h"
#include "modeldb_info/ModelDbOpening.h"
#include "modeldb_info/TechniqueOrder.h"
#include "nkcore/table.h"
#include "nkcore/tileset.h"
#include "nktiles/ModelDbInfo.h"

namespace nktiles {
namespace {
// Lists the materials of a set of tilesets grouped by technique, each group with its count and
// names. Rows are gathered into groups in the order their techniques are first met, and
// TechniqueMemberOrder then decides the order in which the groups are written. That order survives
// because the JSON object keeps insertion order.
struct TechniqueGroup {
  CNkString name;
  std::vector<std::string> materials;  // UTF-8, in row order
};
}  // namespace

char* GetMaterialListJson(const char* dataSource, uint32_t sotId) {
  if (IsEmptyText(dataSource)) return ErrorAnswer(6, u"数据源参数为空!");
  ModelDbOpening db;
  ModelDbError error;
  if (!OpenModelDataset(dataSource, db, error)) return ErrorAnswer(error);

  CNkRef<CNkSetOfTileset> set(db.dataset->OpenSetOfTilesetById(sotId));
  if (!set) return ErrorAnswer(ErrorOfObject(db.dataset.get(), u"OpenSetOfTilesetById失败!"));
  const CNkString tableName(set->MaterialTableName());
  if (tableName.IsEmpty()) return ErrorAnswer(8, u"未发现材质表定义");
  CNkRef<CNkTable> table(db.database->OpenTable(tableName.c_str()));
  if (!table) return ErrorAnswer(ErrorOfObject(db.database.get(), u"打开材质表失败!"));
  CNkQueryFilter filter;
  // Fixes the column positions used below: 0 is NAME and 1 is TECH.
  filter.SetQueryFields(u"NAME,TECH");
  CNkRef<CNkCursor> cursor(table->QueryRows(&filter));
  if (!cursor) return ErrorAnswer(ErrorOfObject(table.get(), u"查询材质表失败!"));

  // Whole texts: a 64-unit cut would merge techniques that agree in their first 63 units.
  std::vector<TechniqueGroup> groups;  // in the order first met
  // Maps a technique to its index in groups; the map's own sorted order is never used for output.
  std::map<std::u16string, size_t> groupOf;
  int materialCount = 0;
  for (CNkRef<CNkRow> row(cursor->NextRow()); row; row = NkTake(cursor->NextRow())) {
    CNkString tech, name;
    // A value that cannot be read counts as empty, so the row still joins a group and the total.
    if (!row->GetValue(1, tech)) tech = CNkString();
    if (!row->GetValue(0, name)) name = CNkString();
    // For techniques A, B, A the first two get indexes 0 and 1; the third emplace inserts nothing
    // and returns A's index 0.
    auto [at, fresh] = groupOf.emplace(tech.str(), groups.size());
    if (fresh) groups.push_back({tech, {}});
    groups[at->second].materials.push_back(name.ToUtf8());
    ++materialCount;
  }
  // A table without rows is answered as an error, not as an empty list.
  if (materialCount == 0) return ErrorAnswer(16, u"没有材质数据");

  Json answer = Json::object();
  answer["Error"] = ErrorCodeZero();
  answer["materialTable"] = tableName.ToUtf8();
  answer["materialCount"] = materialCount;
  std::vector<CNkString> names;
  names.reserve(groups.size());
  for (const TechniqueGroup& g : groups) names.push_back(g.name);
  // The indexes refer to names, which runs parallel to groups, so both must keep the first-met
  // order.
  for (size_t i : TechniqueMemberOrder(names)) {
    Json member = Json::object();
    member["count"] = groups[i].materials.size();
    member["materials"] = groups[i].materials;
    // A literal key: a technique name is data, never a path.
    answer[groups[i].name.ToUtf8()] = std::move(member);
  }
  return WriteJsonAnswer(std::move(answer));
}
}  // namespace nktiles
