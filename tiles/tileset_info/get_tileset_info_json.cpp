// Polling and starting statistics jobs.
#include <cstdio>

#include "modeldb_info/ModelDbOpening.h"
#include "nkcore/dataclass.h"
#include "nkfcu/NkExports.h"
#include "nkframe/ExportFrame.h"
#include "tileset_info/TilesetInfoJob.h"
#include "tileset_info/TilesetInfoTable.h"
#include "tileset_info/TilesetInfoWorkers.h"

namespace nktiles {
namespace {
CNkString WideName(const std::string& ansi) {
  return CNkString(nkframe::WideFromAnsi(ansi.c_str()).get());
}

// Body of the worker thread, with its own copy of job. ComputeTilesetInfo fills the class types
// into that copy, so a failure after that point still names them in the header.
void RunTilesetInfoJob(TilesetInfoJob job) {
  try {
    if (job.geoClassId != kAllGeoClasses) {
      ComputeTilesetInfo(job, true);
    } else {
      ComputeAllTilesetInfo(job);
    }
  } catch (...) {
    // No exception may leave the thread; the key must not wait for a result that never comes.
    Json failed = Json::object();
    failed["Error"] = ErrorObject(1, CNkString(u"统计任务异常结束"));
    AddTilesetInfoHeader(failed, job);
    // Storing may throw as well, and an exception that leaves a std::thread ends the process.
    try {
      SetTilesetInfoResult(TilesetInfoKeyOf(job), JsonText(failed), true);
    } catch (...) {
    }
  }
}

// With kStart the entry is already in the table with one job booked, so the caller must either
// start the worker or remove the entry.
enum class PollOutcome { kAnswered, kStart };
}  // namespace

void AddTilesetInfoHeader(Json& out, const TilesetInfoJob& job, bool withTypes) {
  out["datasource"] = WideName(job.dataSource).ToUtf8();
  // Written signed, as in the key: 0xFFFFFFFF appears as -1.
  out["geoClassId"] = static_cast<int32_t>(job.geoClassId);
  if (!withTypes) return;
  if (job.geoClassType) out["geoClassType"] = job.geoClassType->ToUtf8();
  if (job.geoClassTypeName) out["geoClassTypeName"] = job.geoClassTypeName->ToUtf8();
}

// The key is lower-cased, so Model.db and MODEL.DB with class 7 both give model.db:7 and share one
// entry.
std::u16string TilesetInfoKeyOf(const TilesetInfoJob& job) {
  return MakeTilesetInfoKey(WideName(job.dataSource), job.geoClassId);
}

// The first poll books an entry and starts a job; later ones get the progress and then the stored
// result, until the entry expires or a restart replaces it.
char* GetTilesetInfoJson(const char* dataSource, uint32_t geoClassId, const char* geoClassType,
                         bool restart) {
  if (IsEmptyText(dataSource)) return ErrorAnswer(6, u"szDatasource不能为空");
  TilesetInfoJob job;
  job.dataSource = dataSource;
  if (geoClassType) job.geoClassType = WideName(geoClassType);
  job.geoClassId = geoClassId;
  const std::u16string key = TilesetInfoKeyOf(job);

  // Look-up and the start entry in one step, so two first polls at once start one job.
  PollOutcome outcome = PollOutcome::kAnswered;
  std::string answer;
  bool held = WithTilesetInfoTable([&](TilesetInfoMap& map, uint32_t now) {
    DropExpiredTilesetInfo(map, now);
    auto it = map.find(key);
    if (it != map.end()) {
      TilesetInfoProgress& entry = it->second;
      // Both parts are needed: while the job over all classes counts a class again, its entry can
      // hold the older result together with a progress below 100.
      const bool finished = entry.result && entry.progress == 100;
      if (!finished) {
        Json running = Json::object();
        AddTilesetInfoHeader(running, job, false);
        running["progress"] = entry.progress;
        answer = JsonText(running);
        return;
      }
      // A restart is passed over while a job is booked. The job over all classes can store a class
      // result while that class's own job still runs, and erasing the entry then would start a
      // second one.
      if (!restart || entry.jobs > 0) {
        answer = *entry.result;
        return;
      }
      map.erase(it);
    }
    TilesetInfoProgress& fresh = map[key];
    fresh.time = now;
    fresh.jobs = 1;
    outcome = PollOutcome::kStart;
  });
  if (!held) return ErrorAnswer(13, u"统计任务表被占用，请稍后重试");
  if (outcome == PollOutcome::kAnswered) return NkAnswerDup(answer);

  Json first = Json::object();
  AddTilesetInfoHeader(first, job);
  int error = 0;
  // Started only after the table lock is released, as the worker takes the same lock. A refusal
  // because the workers are stopping comes back with error 0.
  if (StartTilesetInfoWorker([job] { RunTilesetInfoJob(job); }, &error)) {
    first["Error"] = ErrorCodeZero();
    first["progress"] = 0;
  } else {
    // The entry must go again, or the key would wait for a job that never ran.
    for (int attempt = 0; attempt < 3 && !RemoveTilesetInfo(key); ++attempt) {
    }
    char text[64];
    std::snprintf(text, sizeof text, "CreateThread失败，错误码: 0x%X",
                  static_cast<unsigned>(error));
    first["Error"] = ErrorObject(1, CNkString::FromUtf8(text));
  }
  return WriteJsonAnswer(std::move(first));
}

// Opens the dataset and resolves the type to a class id on every call, polls included, since the
// table is keyed by id.
char* GetTilesetInfoJsonByType(const char* dataSource, const char* geoClassType, bool restart) {
  if (IsEmptyText(dataSource)) return ErrorAnswer(6, u"szDatasource不能为空");
  if (IsEmptyText(geoClassType)) return ErrorAnswer(6, u"szGeoClassType不能为空");
  ModelDbOpening db;
  ModelDbError error;
  if (!OpenModelDataset(dataSource, db, error)) return ErrorAnswer(error);
  const nkframe::WideFromAnsi type(geoClassType);
  CNkRef<CNkGeoClass> cls(db.dataset->OpenGeoClassByType(type, true));
  if (!cls) return ErrorAnswer(ErrorOfObject(db.dataset.get(), u"OpenGeoClassByType失败!"));
  const uint32_t classId = static_cast<uint32_t>(cls->ClassId());
  // The connection is not needed while the job starts.
  cls = {};
  db.dataset = {};
  db.database = {};
  db.connection = {};
  return GetTilesetInfoJson(dataSource, classId, geoClassType, restart);
}
}  // namespace nktiles
