// Deleting geo objects by class and id in one transaction, with the repair of their tiles.
#include <algorithm>
#include <map>
#include <vector>

#include "deletion/CNkDbObjIds.h"
#include "deletion/SqlIdList.h"
#include "deletion/TileRepair.h"
#include "modeldb_info/JsonAnswer.h"
#include "modeldb_info/ModelDbOpening.h"
#include "nkcore/dataclass.h"
#include "nkcore/table.h"
#include "nkos/NkOs.h"
#include "nktiles/ObjectDeletion.h"

namespace nktiles {
namespace {
// The groups in the order their class first came, each holding one reference.
class Groups {
 public:
  Groups() = default;
  Groups(const Groups&) = delete;
  Groups& operator=(const Groups&) = delete;
  ~Groups() {
    for (CNkDbObjIds* g : m_list) g->Release();
  }
  CNkDbObjIds* Find(int32_t reported, int32_t asked) {
    for (CNkDbObjIds* g : m_list)
      if (g->reportedClassId == reported && g->geoClassId == asked) return g;
    CNkDbObjIds* g = CNkDbObjIds::CreateDbObjIds();
    g->reportedClassId = reported;
    g->geoClassId = asked;
    m_list.push_back(g);
    return g;
  }
  const std::vector<CNkDbObjIds*>& list() const { return m_list; }

 private:
  std::vector<CNkDbObjIds*> m_list;
};

// The tile of an object; -1 when its row is not found or the query fails.
int32_t TileOfObject(CNkGeoClass* cls, int32_t objId) {
  std::u16string where = u"OBJID = " + CNkString::FromUtf8(std::to_string(objId)).str();
  CNkQueryFilter filter(where.c_str());
  CNkRef<CNkCursor> cursor(cls->QueryRows(&filter));
  if (!cursor) return -1;
  CNkRef<CNkRow> row(cursor->NextRow());
  const auto* geo = nk_cast<CNkGeoRow>(row.get());
  return geo ? geo->GetTileId() : -1;
}

bool DeleteIds(CNkDBDataSource* database, const NkWChar* table, const std::vector<int32_t>& ids) {
  for (size_t first = 0; first < ids.size(); first += kIdsPerStatement) {
    std::u16string sql = u"delete from " + std::u16string(table) + u" where OBJID in (" +
                         JoinIds(ids, first, kIdsPerStatement) + u")";
    if (!database->ExecuteSQL(sql.c_str())) return false;
  }
  return true;
}

// Answers the failure and takes back every statement of this call.
char* FailAndRollBack(ModelDbOpening& db, const CNkObject* failed, const NkWChar* text) {
  char* answer = ErrorAnswer(ErrorOfObject(failed, text));
  db.database->RollbackTransaction();
  return answer;
}
}  // namespace

char* DeleteObjsInDB(const char* dataSource, const ObjectIdMultimap* objects) {
  if (IsEmptyText(dataSource)) return ErrorAnswer(6, u"数据源参数为空!");
  if (objects == nullptr) return ErrorAnswer(6, u"对象参数为空!");
  ModelDbOpening db;
  ModelDbError error;
  if (!OpenModelDataset(dataSource, db, error)) return ErrorAnswer(error);

  std::map<int32_t, CNkRef<CNkGeoClass>> classes;  // an empty slot: the class did not open
  Groups groups;
  for (const auto& [classId, objId] : *objects) {
    auto [at, fresh] = classes.try_emplace(classId);
    if (fresh) at->second = NkTake(db.dataset->OpenGeoClassById(classId, true));
    if (!at->second) continue;
    groups.Find(at->second->ClassId(), classId)->objIds.Add(objId);
  }

  if (!db.database->BeginTransaction()) {
    return ErrorAnswer(ErrorOfObject(db.database.get(), u"删除模型失败!"));
  }
  int64_t removed = 0;
  for (CNkDbObjIds* group : groups.list()) {
    CNkGeoClass* cls = classes[group->geoClassId].get();
    if (cls == nullptr) continue;
    std::vector<int32_t> ids;
    std::vector<int32_t> tiles;
    for (int i = 0; i < group->objIds.GetCount(); ++i) {
      const int32_t objId = group->objIds[i];
      ids.push_back(objId);
      const int32_t tileId = TileOfObject(cls, objId);
      if (tileId >= 0 && std::find(tiles.begin(), tiles.end(), tileId) == tiles.end()) {
        tiles.push_back(tileId);
      }
    }
    if (!DeleteIds(db.database.get(), cls->TableName(), ids)) {
      // The database puts the statement's error on the dataset as well.
      return FailAndRollBack(db, db.dataset.get(), u"删除模型失败!");
    }
    removed += static_cast<int64_t>(ids.size());
    const uint32_t now = static_cast<uint32_t>(nkos::Now());
    DeleteObjectsOfTiles(db.database.get(), cls, tiles, now);  // tile failures do not stop it
  }
  if (!db.database->CommitTransactionRetain()) {
    return FailAndRollBack(db, db.database.get(), u"删除模型失败!");
  }

  Json answer = Json::object();
  answer["RemovedCount"] = removed;
  answer["Error"] = ErrorCodeZero();
  return WriteJsonAnswer(std::move(answer));
}
}  // namespace nktiles
