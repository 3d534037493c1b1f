// The query schemes of a depot folder: the "schemes" array of "query/Schemes.json", unchanged.
#include "depotfiles/QueryFolder.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkJsonUtils.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/ErrorCodes.h"
#include "nkquery/Places.h"

namespace nkquery {

// Returns the "schemes" array of a depot folder's scheme file beside an Error object with code 0,
// as UTF-8 JSON text. Arguments, depot, folder with file, and array are checked in that order, and
// the first failure returns its own error text.
char* QuerySchemeGet(const char* depot, const char* folder) {
  if (depot == nullptr || folder == nullptr)
    return NkErrorUtils::CreateErrorUTF8Json(nkframe::kErrNullArgument, u"参数为NULL");
  const NkWChar* depotPath = ResolveAnsiDepot(depot);
  if (depotPath == nullptr)
    return NkErrorUtils::CreateErrorUTF8Json(nkframe::kErrBadContent, u"指定仓库路径为空");
  // A folder that would leave the depot names no file.
  const auto queryFolder = QueryFolderOf(depotPath, NkStringUtils::FromAnsi(folder));
  CMyJsonObj file;
  // The empty optional must be tested first, since the read dereferences it.
  if (!queryFolder || !NkJsonUtils::ReadJsonFile((*queryFolder + u"Schemes.json").c_str(), file))
    return NkErrorUtils::CreateErrorUTF8Json(nkframe::kErrBadContent, u"读取方案查询配置文件错误");
  CMyJsonValue* schemes = file.Value(u"schemes");
  if (schemes == nullptr || !schemes->IsArr())
    return NkErrorUtils::CreateErrorUTF8Json(nkframe::kErrBadContent, u"方案查询配置文件数据错误");
  // Pairs that start with a string make nlohmann build objects here, and ordered_json keeps
  // "Error" ahead of "schemes". The array may be moved out because file is not read again.
  nlohmann::ordered_json tree = {
      {"Error", {{"ErrorCode", 0}, {"DisplayText", "获取查询方案成功"}}},
      {"schemes", std::move(schemes->Json())},
  };
  CMyJsonObj answer;
  answer.Adopt(std::move(tree));
  return answer.CreateUTF8Json(true);
}

}  // namespace nkquery
