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
namespace {

MaybeFailure RemoveKeys(Json& doc, const Json& keys) {
  const auto named = doc.find("namedObjs");
  if (named == doc.end() || !named->is_object()) return NoDataFailure();
  for (const Json& key : keys) {
    if (!key.is_string() || !IsValidPrjNameW(NkStringUtils::FromUtf8(key.get<std::string>())))
      return KeyArgumentFailure();
    // Nothing is saved before every key was found, so a failure removes nothing.
    if (named->erase(key.get<std::string>()) == 0) return NotFoundFailure();
  }
  return std::nullopt;
}

MaybeFailure RemoveObjIds(Json& doc, const Json& ids) {
  const auto stored = doc.find("noNameObjs");
  if (stored == doc.end() || !stored->is_array() || ids.empty()) return NotFoundFailure();
  int removed = 0;
  for (const Json& id : ids) {
    // A string or other non-number names no id (reading it as 0 would remove object 0).
    const std::optional<int> wanted = ObjIdOfNumber(id);
    if (!wanted) continue;
    if (const int index = FindObjId(*stored, *wanted); index >= 0) {
      stored->erase(stored->begin() + index);
      ++removed;
    }
  }
  if (removed == 0) return NotFoundFailure();
  return std::nullopt;
}

// The request's list (member listName, an array) removed from the document under its lock; the
// document is saved only when remove succeeds.
char* DelPrjJsonByList(const char* depot, const char* prjCode, const char* app,
                       const char* jsonData, const char* listName, const NkWChar* listError,
                       MaybeFailure (*remove)(Json& doc, const Json& list)) {
  if (MaybeFailure bad = CheckPrjParams(depot, prjCode, app)) return ErrorAnswer(*bad);
  PrjJsonSession session(depot, prjCode, app);
  if (MaybeFailure bad = session.Locate(false)) return ErrorAnswer(*bad);
  CMyJsonObj request;
  if (MaybeFailure bad = ParsePrjRequest(jsonData, request)) return ErrorAnswer(*bad);
  const auto list = request.Json().find(listName);
  if (list == request.Json().end() || !list->is_array())
    return ErrorAnswer(nkframe::kErrBadArgument, listError);
  if (MaybeFailure bad = session.Lock()) return ErrorAnswer(*bad);
  if (session.Read(false)) return ErrorAnswer(NoDataFailure());
  if (MaybeFailure bad = remove(session.Tree(), *list)) return ErrorAnswer(*bad);
  if (MaybeFailure bad = session.Save()) return ErrorAnswer(*bad);
  return SuccessAnswer();
}

}  // namespace

char* DelPrjJsonByKeys(const char* depot, const char* prjCode, const char* app,
                       const char* jsonData) {
  return DelPrjJsonByList(depot, prjCode, app, jsonData, "keys", u"keys参数错误", RemoveKeys);
}

char* DelPrjJsonByObjIds(const char* depot, const char* prjCode, const char* app,
                         const char* jsonData) {
  return DelPrjJsonByList(depot, prjCode, app, jsonData, "objIds", u"objIds参数错误", RemoveObjIds);
}

}  // namespace nkworkspace
