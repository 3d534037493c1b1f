// The statistics job of one geo class: every object's models counted on the worker's own pooled
// connection, with progress recorded as the rows pass.
#include <algorithm>

#include "modeldb_info/ModelDbOpening.h"
#include "nkcore/dataclass.h"
#include "nkcore/gltf.h"
#include "nkcore/table.h"
#include "nkcore/tileset.h"
#include "nkfcu/NkTimeUtils.h"
#include "tileset_info/TilesetInfoJob.h"
#include "tileset_info/TilesetInfoJson.h"
#include "tileset_info/TilesetInfoTable.h"
#include "tileset_info/TilesetInfoWorkers.h"

namespace nktiles {
namespace {
// NAME -> TECH of the material table of the class's set; empty when it cannot be read (every
// material then counts as "undefine").
MaterialTechniques ReadMaterialTechniques(CNkGeoClass* cls) {
  MaterialTechniques out;
  CNkRef<CNkTilesetTable> tiles(cls->TilesetTable());
  if (!tiles) return out;
  CNkRef<CNkSetOfTileset> set(tiles->GetSetOfTileset());
  if (!set || CNkString(set->MaterialTableName()).IsEmpty()) return out;
  CNkRef<CNkDBDataSource> database(cls->GetDataSource());
  CNkRef<CNkTable> table(database->OpenTable(set->MaterialTableName()));
  if (!table) return out;
  CNkQueryFilter filter;
  // The order of the fields fixes the indexes 0 and 1 read below.
  filter.SetQueryFields(u"NAME,TECH");
  CNkRef<CNkCursor> cursor(table->QueryRows(&filter));
  if (!cursor) return out;
  for (CNkRef<CNkRow> row(cursor->NextRow()); row; row = NkTake(cursor->NextRow())) {
    CNkString name, tech;
    // A row whose name or technique cannot be read is passed over, and of two rows with the same
    // name the later one wins.
    if (row->GetValue(0, name) && row->GetValue(1, tech)) out[name] = tech;
  }
  return out;
}

// The error of an object with its own code and message only.
Json ErrorOf(const CNkObject* obj) {
  ModelDbError e = ErrorOfObject(obj, u"");
  return ErrorObject(e.code, e.text);
}
}  // namespace

// Gives nullopt only when the workers are stopping; a failure is a result too, stored under the
// key and returned with its Error. job is changed on the way: type and type name are filled in
// from the class where the caller gave none.
std::optional<Json> ComputeTilesetInfo(TilesetInfoJob& job, bool endsJob) {
  const std::u16string key = TilesetInfoKeyOf(job);
  auto finish = [&](Json&& result) -> std::optional<Json> {
    // Stored before it is returned, so a poll for this class finds the result even while the job
    // over all classes goes on with the next one.
    SetTilesetInfoResult(key, JsonText(result), endsJob);
    return std::move(result);
  };
  // Failures before the class is open carry "Error" first; later ones after the header.
  auto openFailure = [&](const ModelDbError& error) {
    Json result = Json::object();
    result["Error"] = ErrorObject(error.code, error.text);
    AddTilesetInfoHeader(result, job);
    return finish(std::move(result));
  };
  auto classFailure = [&](Json&& error) {
    Json result = Json::object();
    AddTilesetInfoHeader(result, job);
    result["Error"] = std::move(error);
    return finish(std::move(result));
  };

  ModelDbOpening db;
  ModelDbError error;
  if (!OpenModelDataset(job.dataSource.c_str(), db, error)) return openFailure(error);
  CNkRef<CNkGeoClass> cls(db.dataset->OpenGeoClassById(static_cast<int32_t>(job.geoClassId), true));
  if (!cls) return openFailure(ErrorOfObject(db.dataset.get(), u"OpenGeoClassById失败!"));
  // A type given by the caller is kept as written; only a missing one is taken from the class.
  if (!job.geoClassType) job.geoClassType = CNkString(cls->ClassType());
  if (!job.geoClassTypeName && cls->ClassTypeName()) {
    job.geoClassTypeName = CNkString(cls->ClassTypeName());
  }

  CNkRef<CNkDBDataSource> classSource(cls->GetDataSource());
  CNkRef<CNkTable> table(classSource->OpenTable(cls->TableName()));
  if (!table) return classFailure(ErrorOf(classSource.get()));
  CNkQueryFilter countFilter;
  countFilter.SetQueryFields(u"count(*)");
  CNkRef<CNkCursor> countCursor(table->QueryRows(&countFilter));
  if (!countCursor) return classFailure(ErrorOf(table.get()));
  // Stays 0 when the cursor gives no row, and the job then ends with the empty-data error. Past
  // that check count is at least 1, which the percentage division needs.
  double counted = 0;
  if (CNkRef<CNkRow> row(countCursor->NextRow()); row) row->GetValue(0, &counted);
  countCursor = {};
  const int64_t count = static_cast<int64_t>(counted);
  if (count <= 0) return classFailure(ErrorObject(16, CNkString(u"数据为空")));

  CNkRef<CNkCursor> rows(cls->QueryRows(nullptr));
  if (!rows) return classFailure(ErrorOf(cls.get()));

  TilesetInfoTotals totals;
  int tileField = -2;  // looked up on the first row
  int64_t done = 0;
  int64_t lastRecorded = 0;
  for (CNkRef<CNkRow> row(rows->NextRow()); row; row = NkTake(rows->NextRow())) {
    // Asked on each row, since StopTilesetInfoWorkers joins this thread and has to wait until the
    // job returns.
    if (TilesetInfoStopping()) return std::nullopt;
    if (auto* geo = nk_cast<CNkGeoRow>(row.get())) {
      if (tileField == -2) tileField = geo->GetFieldIndex(u"TILE");
      int32_t tileId = -1;
      // Without a TILE field or a readable value the object is still counted, under tile -1.
      if (tileField < 0 || !geo->GetValue(tileField, &tileId)) tileId = -1;
      CNkRef<CNkGeoModel> model(geo->GetModel(false));
      CNkRef<CNkGeoModel> compiled(geo->GetCompiledModel());
      CollectTilesetInfo(totals, tileId, model.get(), compiled.get());
    }
    // Rows that are no CNkGeoRow count as well, because count is a number of rows and not of
    // geometries.
    ++done;
    RunTilesetInfoRowHook(done);
    // 64-bit: rows x 100 would overflow 32 bits past 21 million rows.
    const int64_t percent = done * 100 / count;
    // With 200 rows, row 1 gives 0 and records nothing, row 2 gives 1, and row 200 gives 100 but
    // is held at 99. The 100 must come with the result: an entry still holding an older result
    // would otherwise be answered as finished with that one.
    if (percent != lastRecorded) {
      db.connection->Active();
      lastRecorded = std::min<int64_t>(percent, 99);
      SetTilesetInfoProgress(key, static_cast<uint32_t>(lastRecorded));
    }
  }
  if (TilesetInfoStopping()) return std::nullopt;

  Json result = Json::object();
  AddTilesetInfoHeader(result, job);
  result["time"] = NkTimeUtils::GetCurFormatTime().ToUtf8();
  // The callback runs only when the totals hold no block references, so the material table stays
  // closed for the other classes. It uses cls, which must therefore remain open until here.
  WriteTilesetInfoJson(result, totals, [&] { return ReadMaterialTechniques(cls.get()); });
  return finish(std::move(result));
}
}  // namespace nktiles
