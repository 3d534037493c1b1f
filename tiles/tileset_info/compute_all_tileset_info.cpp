// The statistics job of all geo classes of a data source, run class after class on one worker.
#include "nkfcu/NkExports.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkTimeUtils.h"
#include "nkframe/ExportFrame.h"
#include "nktiles/ModelDbInfo.h"
#include "tileset_info/TilesetInfoJob.h"
#include "tileset_info/TilesetInfoTable.h"
#include "tileset_info/TilesetInfoWorkers.h"

namespace nktiles {
namespace {
// Hands the text of GetDataClassJson to nkFreeMem on every return of ComputeAllTilesetInfo, the
// early ones of a stopped job included.
struct AnswerText {
  char* text;
  ~AnswerText() { nkFreeMem(text); }
};

// Looks a member up without inserting one; null means the key is absent or obj is not an object.
// The pointer goes into obj and is good only while obj stays unchanged.
const Json* Member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() ? &*it : nullptr;
}

// An absent or non-numeric member counts as 0, so a class result without that figure, a failed one
// for instance, adds nothing to the sums.
int64_t NumberOr0(const Json& obj, const char* key) {
  const Json* v = Member(obj, key);
  return v && v->is_number() ? v->get<int64_t>() : 0;
}

// "releasedMaterials\count" when it is a number, else "materials\count".
int64_t MaterialCount(const Json& result) {
  // The order is the choice: with a releasedMaterials count of 4 and a materials count of 9 the
  // answer is 4; the two are not added up.
  for (const char* group : {"releasedMaterials", "materials"}) {
    const Json* g = Member(result, group);
    if (g && g->is_object()) {
      const Json* count = Member(*g, "count");
      if (count && count->is_number()) return count->get<int64_t>();
    }
  }
  return 0;
}

bool IsCountedClass(const Json& item) {
  if (!item.is_object()) return false;
  const Json* type = Member(item, "TYPE");
  const Json* typeName = Member(item, "TYPENAME");
  const Json* id = Member(item, "OBJID");
  // A type beginning with '<' marks a class that holds no geometry of its own.
  return type && type->is_string() && typeName && typeName->is_string() && id && id->is_number() &&
         type->get<std::string>().rfind('<', 0) != 0;
}
}  // namespace

void ComputeAllTilesetInfo(const TilesetInfoJob& job) {
  const std::u16string key = TilesetInfoKeyOf(job);
  AnswerText classes{GetDataClassJson(job.dataSource.c_str())};
  Json list;
  std::string err;
  const bool parsed = classes.text && NkParseJson(classes.text, list, err) && list.is_object();
  const Json* items = parsed ? Member(list, "items") : nullptr;
  const Json* error = parsed ? Member(list, "Error") : nullptr;
  // An Error member whose ErrorCode is 0 is still a success, so its presence alone does not
  // decide.
  const bool failed = !parsed || (error && NumberOr0(*error, "ErrorCode") != 0);
  if (failed) {
    // The reason is the result: without one the key would answer progress 0 until it expires.
    Json result = Json::object();
    AddTilesetInfoHeader(result, job, false);
    result["Error"] = error ? *error : ErrorObject(1, CNkString(u"读取dataclass表失败!"));
    SetTilesetInfoResult(key, JsonText(result), true);
    return;
  }

  int64_t sums[7] = {};  // tiles, geos, meshes, triangles, vertices, glb defs, glb refs
  int64_t materials = 0;
  int64_t classCount = 0;
  Json all = Json::array();
  const size_t n = items && items->is_array() ? items->size() : 0;
  for (size_t i = 0; i < n; ++i) {
    if (TilesetInfoStopping()) return;
    // Skipped items count too: the third of four gives 2 * 100 / 4 = 50. As i stays below n the
    // value cannot reach 100, which is left to the stored result.
    SetTilesetInfoProgress(key, static_cast<uint32_t>(i * 100 / n));
    const Json& item = (*items)[i];
    if (!IsCountedClass(item)) continue;
    ++classCount;
    TilesetInfoJob classJob;
    classJob.dataSource = job.dataSource;
    classJob.geoClassId = static_cast<uint32_t>(item["OBJID"].get<int64_t>());
    // Passes false because the job is booked under the key of the whole data source, so the class
    // entry's job count must stay as it is. A class that fails still returns a result, which goes
    // into allDatas with its Error.
    std::optional<Json> result = ComputeTilesetInfo(classJob, false);
    if (!result) return;  // stopped
    // Same order as sums; the members written at the end pick their totals by these positions.
    const char* keys[7] = {"tileCount",     "geosCount",   "meshesCount", "trisCount",
                           "vertexesCount", "glbDefCount", "glbRefCount"};
    for (int k = 0; k < 7; ++k) sums[k] += NumberOr0(*result, keys[k]);
    materials += MaterialCount(*result);
    all.push_back(std::move(*result));
  }
  if (TilesetInfoStopping()) return;

  Json result = Json::object();
  result["time"] = NkTimeUtils::GetCurFormatTime().ToUtf8();
  result["datasource"] = CNkString(nkframe::WideFromAnsi(job.dataSource.c_str()).get()).ToUtf8();
  result["tilesCount"] = sums[0];
  result["geoClassCount"] = classCount;
  result["geoCount"] = sums[1];
  result["meshesCount"] = sums[2];
  result["triCount"] = sums[3];
  result["vsCount"] = sums[4];
  result["glbDefCount"] = sums[5];
  result["glbRefCount"] = sums[6];
  result["materialsCount"] = materials;
  if (!all.empty()) result["allDatas"] = std::move(all);
  SetTilesetInfoResult(key, JsonText(result), true);
}
}  // namespace nktiles
