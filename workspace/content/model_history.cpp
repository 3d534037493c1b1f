// The model history of a project: "proj.json" lists per snapshot the model codes imported into
// it ("snapshots": {"ss0": [code, ...], ...}, optionally "models": {group: {code: {"date": ...}}});
// each model's operation log gives its last description and date; the newest model ends its
// snapshot.
#include <cstdio>

#include "content/ContentCalls.h"
#include "content/ModelDatabase.h"
#include "names/SafeNames.h"
#include "nkcore/oplog.h"
#include "nkcore/process.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkJsonUtils.h"
#include "nkfcu/NkStringUtils.h"
#include "nkfcu/NkTimeUtils.h"
#include "nkframe/DepotResolution.h"
#include "nkframe/ErrorCodes.h"
#include "nkos/NkOsFile.h"

namespace nkworkspace {
namespace {

using nkframe::kErrBadArgument;
using nkframe::kErrBadContent;

// Builds the version list of a project from its snapshots in two steps that share the call object.
// LoadHistory reads "proj.json", fetches each model's log through ReadModelLog and records the
// newest model of each snapshot; WriteHistoryJson then turns those records into the answer. The
// log's time decides which model is newest, with the date of "proj.json" standing in when the log
// gives none. One model that cannot be read fails the whole call.
constexpr int kErrDatabase = 13;

std::u16string U16(const std::string& utf8) {
  return NkStringUtils::FromUtf8(utf8);
}

CNkString Formatted(const char* u8format, const std::u16string& arg) {
  char buf[512];
  std::snprintf(buf, sizeof buf, u8format, NkStringUtils::ToUtf8(arg).c_str());
  return CNkString::FromUtf8(buf);
}

// The date texts of "models": a later group replaces an earlier one.
std::map<std::u16string, std::u16string> ModelDates(const Json& root) {
  std::map<std::u16string, std::u16string> dates;
  const auto models = root.find("models");
  if (models == root.end() || !models->is_object()) return dates;
  for (const auto& [groupName, group] : models->items()) {
    if (!group.is_object()) continue;
    for (const auto& [code, entry] : group.items()) {
      if (!entry.is_object()) continue;
      const auto date = entry.find("date");
      if (date == entry.end() || !date->is_string()) continue;
      const std::string& text = date->get_ref<const std::string&>();
      if (!code.empty() && !text.empty()) dates[U16(code)] = U16(text);
    }
  }
  return dates;
}

void TraceMisnamedSnapshot(size_t position, const std::string& name) {
  const std::string line =
      "ZTRDBG - proj.json 中 第" + std::to_string(position + 1) + "个快照名为 " + name;
  const std::u16string wide = U16(line);
  nkDebugLog(wide.c_str());
}

Failure ModelFailure(const std::u16string& code) {
  return Failure{kErrDatabase, Formatted("查询历史版本%s数据库出错！", code)};
}

}  // namespace

int64_t ParseLocalDate(std::u16string_view text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  const std::string u8 = NkStringUtils::ToUtf8(text);
  // All six numbers must be read: "2024-05-01" gives three and so answers 0. Text after the
  // seconds is ignored.
  if (std::sscanf(u8.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) != 6) return 0;
  int64_t t = 0;
  if (!NkTimeUtils::LocalToTime(y, mo, d, h, mi, s, 0, &t)) return 0;
  return t;
}

MaybeFailure ReadModelLog(const CProjContentLock& call, const std::u16string& code,
                          ModelHistoryRecord& record) {
  // A code names one file of the project folder; anything else is no model of this project.
  if (!nkos::IsPlainName(code) || !IsSafeRelativeName(code)) return ModelFailure(code);
  // Depot "D", project "P" and code "m1" give the connection name "D\P\m1.nkd".
  const std::u16string name = call.depot + u'\\' + call.project + u'\\' + code + u".nkd";
  MaybeFailure failure;
  OpenedModelDb db = OpenModelDb(NkStringUtils::ToAnsi(name), failure, ModelFailure(code));
  if (failure) return failure;
  CNkRef<CNkDataOPLogTable> log(db.dataset->GetDataOPLogTable());
  if (!log) return Failure{kErrDatabase, u"打开日志表失败"};
  CNkRef<CNkCursor> rows(log->GetAllLogs(true));
  // A log that gives no cursor counts as empty: the record keeps time 0 and no description, and
  // the model stays in the history.
  if (!rows) return std::nullopt;
  // Each row overwrites the values of the one before, so the last readable DATE and the last
  // readable DESC remain. They can come from different rows when a read fails.
  while (CNkRef<CNkRow> row{rows->NextRow()}) {
    int32_t date = 0;
    if (row->GetValue(u"DATE", &date)) record.time = date;
    CNkString desc;
    if (row->GetValue(u"DESC", desc)) record.description = desc.c_str();
  }
  return std::nullopt;
}

char* LoadHistory(CProjContentLock& call) {
  // Checked before the project becomes part of a path, so that the file looked up below stays
  // inside the depot.
  if (!IsSafeRelativeName(call.project))
    return ErrorAnswer(kErrBadArgument, u"项目名称无效，不能指向仓库之外");
  const NkWChar* depotPath = nkframe::LookUpDepotPath(call.depot.c_str());
  if (depotPath == nullptr) return ErrorAnswer(kErrBadContent, u"指定仓库路径为空");
  // Nothing is put between the depot path and the project, so the path must end with a separator.
  const std::u16string file = std::u16string(depotPath) + call.project + u"/proj.json";
  // A project without "proj.json" has an empty history, which is a success and not an error.
  if (!nkos::FileExists(nkos::ToOsPath(file))) return nullptr;

  CMyJsonObj doc;
  NkErrorHandle handle = 0;
  if (!NkJsonUtils::ReadJsonFile(file.c_str(), doc, &handle)) {
    if (handle != 0) return ErrorAnswer(FailureOfHandle(handle));
    return ErrorAnswer(kErrBadContent, u"获取不到当前项目proj.json中已入库的模型列表");
  }
  const Json& root = doc.Json();
  const auto snapshots = root.find("snapshots");
  if (snapshots == root.end() || !snapshots->is_object())
    return ErrorAnswer(kErrBadContent, u"当前项目proj.json格式错误！");

  const std::map<std::u16string, std::u16string> dates = ModelDates(root);
  call.history.clear();
  size_t position = 0;
  for (const auto& [name, value] : snapshots->items()) {
    const size_t i = position++;
    // A wrong name is only traced. Versions follow the position in the list, not the number in the
    // name.
    if (name != "ss" + std::to_string(i)) TraceMisnamedSnapshot(i, name);
    // A value that is no array uses up a position for the name check but makes no snapshot. With
    // arrays at the first and third place only, the versions are 1 and 2.
    if (!value.is_array()) continue;
    std::u16string newest;
    int64_t newestTime = 0;
    bool any = false;
    for (const Json& item : value) {
      if (!item.is_string()) continue;
      const std::u16string code = U16(item.get_ref<const std::string&>());
      // A model may stand in many snapshots; its database is opened once per call and the record
      // reused.
      auto known = call.history.find(code);
      if (known == call.history.end()) {
        ModelHistoryRecord record;
        if (MaybeFailure failure = ReadModelLog(call, code, record)) return ErrorAnswer(*failure);
        const auto date = dates.find(code);
        if (date != dates.end()) {
          record.dateText = date->second;
          // Only fills a gap: a time from the log is kept even when "proj.json" gives another
          // date.
          if (record.time == 0) record.time = ParseLocalDate(record.dateText);
        }
        known = call.history.emplace(code, std::move(record)).first;
      }
      // Equal times: the code standing last in the array ends the snapshot.
      if (!any || known->second.time >= newestTime) {
        newest = code;
        newestTime = known->second.time;
        any = true;
      }
    }
    // An array without any text item pushes an empty code, so the snapshot still keeps its version
    // number.
    call.snapshotModels.push_back(newest);
  }
  return nullptr;
}

char* WriteHistoryJson(const CProjContentLock& call) {
  Json items = Json::array();
  for (size_t k = 0; k < call.snapshotModels.size(); ++k) {
    Json item = Json::object();
    item["version"] = k + 1;
    // When the code has no record, as for a snapshot without models, the item carries its version
    // alone.
    const auto known = call.history.find(call.snapshotModels[k]);
    if (known != call.history.end()) {
      const ModelHistoryRecord& record = known->second;
      item["modelCode"] = NkStringUtils::ToUtf8(known->first);
      item["description"] = NkStringUtils::ToUtf8(record.description);
      // The date text of "proj.json" is shown as written, even where the log's time decided the
      // order. The log's time is formatted only when that text is missing, and with neither the
      // key is left out.
      if (!record.dateText.empty())
        item["date"] = NkStringUtils::ToUtf8(record.dateText);
      else if (record.time > 0)
        item["date"] = NkTimeUtils::FormatTime(record.time).ToUtf8();
    }
    items.push_back(std::move(item));
  }
  Json answer = Json::object();
  answer["Error"] = ErrorCodeZero();
  answer["history"] = std::move(items);
  return JsonAnswer(answer);
}

}  // namespace nkworkspace
