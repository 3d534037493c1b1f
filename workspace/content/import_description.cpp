// The description ("DESC") of the last import record in a model database's operation log.
#include <string>

#include "content/ContentCalls.h"
#include "content/ModelDatabase.h"
#include "nkcore/oplog.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/ErrorCodes.h"
#include "nkframe/LockNames.h"

namespace nkworkspace {
namespace {

Failure FailureOf(const CNkObject* obj) {
  if (obj->GetErrorCode() != 0) return Failure{obj->GetErrorCode(), CNkString(obj->GetErrorMsg())};
  return Failure{nkframe::kErrUnknown, u"未知错误"};
}

}  // namespace

char* UpdateImportDescription(const NkWChar* database, const char* request) {
  const std::u16string connection = ConnectionNameOf(database);
  // One source has one lock whatever spelling of its name reached the call.
  CProjContentLock call(nkframe::CanonicalSourceName(connection));
  if (!call.IsHeld()) return ErrorAnswer(nkframe::kErrIo, u"数据源正被占用，无法加锁");
  MaybeFailure failure;
  OpenedModelDb db = OpenModelDb(NkStringUtils::ToAnsi(connection), failure);
  if (!db.connection) return ErrorAnswer(13, u"连接数据源错误！");
  if (failure) return ErrorAnswer(*failure);
  CNkRef<CNkDataOPLogTable> log(db.dataset->GetDataOPLogTable());
  if (!log) return ErrorAnswer(13, u"打开日志表失败");

  Json root;
  std::string parseError;
  if (!NkParseJson(request, root, parseError) || !root.is_object())
    return ErrorAnswer(nkframe::kErrBadArgument,
                       CNkString::FromUtf8(std::string("更新入库说明参数错误：") + request));
  const auto text = root.find("description");
  const std::u16string description =
      text != root.end() && text->is_string()
          ? NkStringUtils::FromUtf8(text->get_ref<const std::string&>())
          : std::u16string();

  // One writable cursor: the row it ends on is the last import record, also when another
  // process appends meanwhile.
  CNkRef<CNkRow> last;
  if (CNkRef<CNkCursor> rows{log->GetAllLogs(false)}) {
    while (CNkRow* row = rows->NextRow()) last.reset(row);
  }
  if (!last) return ErrorAnswer(nkframe::kErrNoData, u"操作日志为空，没有可更新的入库记录");
  if (!last->SetValue(u"DESC", description.c_str())) return ErrorAnswer(FailureOf(last.get()));
  if (!log->SaveDataOPLog(last.get())) return ErrorAnswer(FailureOf(log.get()));
  return SuccessAnswer();
}

}  // namespace nkworkspace
