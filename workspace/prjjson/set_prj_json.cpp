// Setting objects: by key, one anonymous object, a batch, and an anonymous object by its id.
#include <cstring>

#include "names/SafeNames.h"
#include "nkframe/ErrorCodes.h"
#include "nkworkspace/ProjectJson.h"
#include "prjjson/ObjIds.h"
#include "prjjson/PrjDocument.h"
#include "prjjson/PrjJsonBatch.h"
#include "prjjson/PrjJsonRules.h"
#include "prjjson/PrjJsonSession.h"
#include "store/StoreFrame.h"

namespace nkworkspace {
namespace {

// Stores setting objects, sent as JSON text, in a project's document. Both calls check their
// arguments, locate the session, parse the request, lock, read the tree, change it in memory and
// save it; a failure at one of these steps returns an error answer at once. SetPrjJson chooses
// between three changes: a key sets one member of "namedObjs", a batch goes to ApplyPrjJsonBatch,
// and another object joins "noNameObjs" under a new number. SetPrjJsonById replaces an object
// already stored under its number.
bool IsEmptyText(const char* text) {
  return text == nullptr || *text == '\0';
}

MaybeFailure SetNamed(Json& doc, const char* key, const Json& request) {
  if (MaybeFailure bad = CheckNamedObjs(doc)) return bad;
  doc["namedObjs"][key] = request;
  return std::nullopt;
}

// Hands the new number back through id, which keeps the caller's value when the check fails. The
// first object creates the array and gets number 0.
MaybeFailure SetAnonymous(Json& doc, Json request, int& id) {
  if (MaybeFailure bad = CheckNoNameObjs(doc)) return bad;
  const auto stored = doc.find("noNameObjs");
  if (stored == doc.end()) {
    id = 0;
    request["objId"] = id;
    doc["noNameObjs"] = Json::array({std::move(request)});
  } else {
    id = NextFreeObjId(*stored);
    request["objId"] = id;  // the store numbers anonymous objects, whatever they carry
    InsertAtObjId(*stored, id, std::move(request));
  }
  return std::nullopt;
}

}  // namespace

char* SetPrjJson(const char* depot, const char* prjCode, const char* app, const char* szKey,
                 const char* jsonData) {
  if (MaybeFailure bad = CheckPrjParams(depot, prjCode, app)) return ErrorAnswer(*bad);
  // A null and an empty key both mean "no key" and lead to the batch or anonymous case; only a
  // non-empty key has to pass the name check.
  const bool keyed = !IsEmptyText(szKey);
  if (keyed && !IsValidPrjName(szKey)) return ErrorAnswer(KeyArgumentFailure());
  if (IsEmptyText(jsonData)) return ErrorAnswer(JsonDataArgumentFailure());
  PrjJsonSession session(depot, prjCode, app);
  if (MaybeFailure bad = session.Locate(true)) return ErrorAnswer(*bad);
  CMyJsonObj request;
  if (MaybeFailure bad = ParsePrjRequest(jsonData, request)) return ErrorAnswer(*bad);
  // Locking before reading keeps the read, the change and the save on the same state. A malformed
  // request has already returned by now.
  if (MaybeFailure bad = session.Lock()) return ErrorAnswer(*bad);
  if (MaybeFailure bad = session.Read(true)) return ErrorAnswer(*bad);

  Json answer = Json::object();
  MaybeFailure changed;
  if (keyed) {
    changed = SetNamed(session.Tree(), szKey, request.Json());
  } else if (IsPrjJsonBatch(request.Json())) {
    Json newIds = Json::array();
    changed = ApplyPrjJsonBatch(request.Json(), session.Tree(), newIds);
    answer["Error"] = ErrorCodeZero();
    if (!newIds.empty()) answer["objIds"] = std::move(newIds);
  } else {
    int id = 0;
    changed = SetAnonymous(session.Tree(), std::move(request.Json()), id);
    answer["objId"] = id;
  }
  // A failed change leaves before Save, so a partly applied batch stays in memory only.
  if (changed) return ErrorAnswer(*changed);
  if (MaybeFailure bad = session.Save()) return ErrorAnswer(*bad);
  if (!answer.contains("Error")) answer["Error"] = ErrorCodeZero();
  return JsonAnswer(answer);
}

char* SetPrjJsonById(const char* depot, const char* prjCode, const char* app, int32_t objId,
                     const char* jsonData) {
  if (MaybeFailure bad = CheckPrjParams(depot, prjCode, app)) return ErrorAnswer(*bad);
  if (IsEmptyText(jsonData)) return ErrorAnswer(JsonDataArgumentFailure());
  PrjJsonSession session(depot, prjCode, app);
  if (MaybeFailure bad = session.Locate(true)) return ErrorAnswer(*bad);
  CMyJsonObj request;
  if (MaybeFailure bad = ParsePrjRequest(jsonData, request)) return ErrorAnswer(*bad);
  if (MaybeFailure bad = session.Lock()) return ErrorAnswer(*bad);
  if (session.Read(false)) return ErrorAnswer(NoDataFailure());

  Json& doc = session.Tree();
  const auto stored = doc.find("noNameObjs");
  const int index = stored != doc.end() ? FindObjId(*stored, objId) : -1;
  if (index < 0)
    return ErrorAnswer(nkframe::kErrNotFound,
                       CNkString::Formatted(u"未发现ObjId=%d的数据", static_cast<int>(objId)));
  // The old object goes first, so that two never share the number. The argument then overrides the
  // request's own "objId": a request carrying 9 but sent for 4 is stored as 4.
  stored->erase(stored->begin() + index);
  Json replacement = std::move(request.Json());
  replacement["objId"] = objId;
  InsertAtObjId(*stored, objId, std::move(replacement));
  if (MaybeFailure bad = session.Save()) return ErrorAnswer(*bad);
  return SuccessAnswer();
}

}  // namespace nkworkspace
