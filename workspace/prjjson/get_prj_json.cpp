// Reading objects: by key, by id, and the whole document. The lock is held only for the read.
#include "names/SafeNames.h"
#include "nkframe/ErrorCodes.h"
#include "nkworkspace/ProjectJson.h"
#include "prjjson/ObjIds.h"
#include "prjjson/PrjJsonRules.h"
#include "prjjson/PrjJsonSession.h"
#include "store/StoreFrame.h"

namespace nkworkspace {
namespace {

// The document as stored; a missing one answers the reader's error.
MaybeFailure ReadPrjJson(const char* depot, const char* prjCode, const char* app,
                         PrjJsonSession& session) {
  // The session has only stored these pointers so far; they are checked here, before Locate uses
  // them.
  if (MaybeFailure bad = CheckPrjParams(depot, prjCode, app)) return bad;
  if (MaybeFailure bad = session.Locate(false)) return bad;
  if (MaybeFailure bad = session.Lock()) return bad;
  MaybeFailure read = session.Read(false);
  // The document is in memory by now, so callers build their answer without holding up others. The
  // result is kept in a variable so that a failed read unlocks as well.
  session.Unlock();
  return read;
}

}  // namespace

char* GetPrjJsonByKey(const char* depot, const char* prjCode, const char* app, const char* szKey) {
  // Checked ahead of the project arguments, so a call with both wrong gets the key error.
  if (!IsValidPrjName(szKey)) return ErrorAnswer(KeyArgumentFailure());
  PrjJsonSession session(depot, prjCode, app);
  if (MaybeFailure bad = ReadPrjJson(depot, prjCode, app, session)) return ErrorAnswer(*bad);
  const Json& doc = session.Tree();
  const auto named = doc.find("namedObjs");
  // A missing or misshapen collection ends in the same answer as an unknown key.
  if (named != doc.end() && named->is_object()) {
    const auto it = named->find(szKey);
    // A stored value that is no object counts as not found.
    if (it != named->end() && it->is_object()) return JsonAnswer(*it);
  }
  return ErrorAnswer(nkframe::kErrNotFound,
                     CNkString(u"未发现指定Key ") + CNkString::FromAnsi(szKey).str());
}

char* GetPrjJsonById(const char* depot, const char* prjCode, const char* app, int32_t objId) {
  PrjJsonSession session(depot, prjCode, app);
  if (MaybeFailure bad = ReadPrjJson(depot, prjCode, app, session)) return ErrorAnswer(*bad);
  const Json& doc = session.Tree();
  const auto stored = doc.find("noNameObjs");
  if (stored != doc.end()) {
    // The search goes by id, not by position: with ids 0 and 2 stored, id 2 is found at index 1.
    // FindObjId also gives -1 for a collection that is no array, so no shape check is needed here.
    if (const int index = FindObjId(*stored, objId); index >= 0)
      return JsonAnswer((*stored)[static_cast<size_t>(index)]);
  }
  return ErrorAnswer(nkframe::kErrNotFound,
                     CNkString::Formatted(u"未发现指定Id %d 的数据!", static_cast<int>(objId)));
}

char* GetPrjAllJson(const char* depot, const char* prjCode, const char* app) {
  PrjJsonSession session(depot, prjCode, app);
  if (MaybeFailure bad = ReadPrjJson(depot, prjCode, app, session)) return ErrorAnswer(*bad);
  // Answers the whole tree, including members other than the two collections.
  return JsonAnswer(session.Tree());
}

}  // namespace nkworkspace
