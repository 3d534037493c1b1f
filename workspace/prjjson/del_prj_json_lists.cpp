// Removing objects by lists: {"keys":[...]} removes all or nothing; {"objIds":[...]} removes
// what it finds.
#include "names/SafeNames.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/ErrorCodes.h"
#include "nkworkspace/ProjectJson.h"
#include "prjjson/ObjIds.h"
#include "prjjson/PrjDocument.h"
#include "prjjson/PrjJsonRules.h"
#include "prjjson/PrjJsonSession.h"
#include "store/StoreFrame.h"

namespace nkworkspace {

char* DelPrjJsonByKeys(const char* depot, const char* prjCode, const char* app,
                       const char* jsonData) {
  if (MaybeFailure bad = CheckPrjParams(depot, prjCode, app)) return ErrorAnswer(*bad);
  PrjJsonSession session(depot, prjCode, app);
  if (MaybeFailure bad = session.Locate(false)) return ErrorAnswer(*bad);
  CMyJsonObj request;
  if (MaybeFailure bad = ParsePrjRequest(jsonData, request)) return ErrorAnswer(*bad);
  const auto keys = request.Json().find("keys");
  if (keys == request.Json().end() || !keys->is_array())
    return ErrorAnswer(nkframe::kErrBadArgument, u"keys参数错误");
  if (MaybeFailure bad = session.Lock()) return ErrorAnswer(*bad);
  if (session.Read(false)) return ErrorAnswer(NoDataFailure());
  Json& doc = session.Tree();
  const auto named = doc.find("namedObjs");
  if (named == doc.end() || !named->is_object()) return ErrorAnswer(NoDataFailure());
  for (const Json& key : *keys) {
    if (!key.is_string() || !IsValidPrjNameW(NkStringUtils::FromUtf8(key.get<std::string>())))
      return ErrorAnswer(KeyArgumentFailure());
    // Nothing is saved before every key was found, so a failure removes nothing.
    if (named->erase(key.get<std::string>()) == 0) return ErrorAnswer(NotFoundFailure());
  }
  if (MaybeFailure bad = session.Save()) return ErrorAnswer(*bad);
  return SuccessAnswer();
}

char* DelPrjJsonByObjIds(const char* depot, const char* prjCode, const char* app,
                         const char* jsonData) {
  if (MaybeFailure bad = CheckPrjParams(depot, prjCode, app)) return ErrorAnswer(*bad);
  PrjJsonSession session(depot, prjCode, app);
  if (MaybeFailure bad = session.Locate(false)) return ErrorAnswer(*bad);
  CMyJsonObj request;
  if (MaybeFailure bad = ParsePrjRequest(jsonData, request)) return ErrorAnswer(*bad);
  const auto ids = request.Json().find("objIds");
  if (ids == request.Json().end() || !ids->is_array())
    return ErrorAnswer(nkframe::kErrBadArgument, u"objIds参数错误");
  if (MaybeFailure bad = session.Lock()) return ErrorAnswer(*bad);
  if (session.Read(false)) return ErrorAnswer(NoDataFailure());
  Json& doc = session.Tree();
  const auto stored = doc.find("noNameObjs");
  if (stored == doc.end() || !stored->is_array() || ids->empty())
    return ErrorAnswer(NotFoundFailure());
  int removed = 0;
  for (const Json& id : *ids) {
    // A string or other non-number names no id (reading it as 0 would remove object 0).
    const std::optional<int> wanted = ObjIdOfNumber(id);
    if (!wanted) continue;
    if (const int index = FindObjId(*stored, *wanted); index >= 0) {
      stored->erase(stored->begin() + index);
      ++removed;
    }
  }
  if (removed == 0) return ErrorAnswer(NotFoundFailure());
  if (MaybeFailure bad = session.Save()) return ErrorAnswer(*bad);
  return SuccessAnswer();
}

}  // namespace nkworkspace
