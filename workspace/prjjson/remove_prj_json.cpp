// Removing objects one at a time: by key, by id, and the whole document.
#include "names/SafeNames.h"
#include "nkframe/ErrorCodes.h"
#include "nkos/NkOsFile.h"
#include "nkworkspace/ProjectJson.h"
#include "prjjson/ObjIds.h"
#include "prjjson/PrjJsonRules.h"
#include "prjjson/PrjJsonSession.h"
#include "store/StoreFrame.h"

namespace nkworkspace {

// Removes one stored object, or the whole document, under the store lock. The key and id forms
// read the document, erase from the tree in memory and save; a failed check returns before the
// save, so the file stays as it was. The whole form reads nothing, so it also works on a document
// that cannot be parsed.
char* RemovePrjJsonByKey(const char* depot, const char* prjCode, const char* app,
                         const char* szKey) {
  if (MaybeFailure bad = CheckPrjParams(depot, prjCode, app)) return ErrorAnswer(*bad);
  if (!IsValidPrjName(szKey)) return ErrorAnswer(KeyArgumentFailure());
  PrjJsonSession session(depot, prjCode, app);
  if (MaybeFailure bad = session.Locate(false)) return ErrorAnswer(*bad);
  if (MaybeFailure bad = session.Lock()) return ErrorAnswer(*bad);
  // Every read failure gets this one answer, whether the file is missing or unreadable.
  if (session.Read(false)) return ErrorAnswer(NoDataFailure());
  Json& doc = session.Tree();
  const auto named = doc.find("namedObjs");
  if (named == doc.end() || !named->is_object()) return ErrorAnswer(NoDataFailure());
  // The erase returns how many members went, so 0 means the key was not there.
  if (named->erase(szKey) == 0) return ErrorAnswer(NotFoundFailure());
  if (MaybeFailure bad = session.Save()) return ErrorAnswer(*bad);
  return SuccessAnswer();
}

char* RemovePrjJsonByObjId(const char* depot, const char* prjCode, const char* app, int32_t objId) {
  if (MaybeFailure bad = CheckPrjParams(depot, prjCode, app)) return ErrorAnswer(*bad);
  PrjJsonSession session(depot, prjCode, app);
  if (MaybeFailure bad = session.Locate(false)) return ErrorAnswer(*bad);
  if (MaybeFailure bad = session.Lock()) return ErrorAnswer(*bad);
  if (session.Read(false)) return ErrorAnswer(NoDataFailure());
  Json& doc = session.Tree();
  const auto stored = doc.find("noNameObjs");
  // An absent collection gives -1 as well, which keeps the erase below from using an end iterator.
  const int index = stored != doc.end() ? FindObjId(*stored, objId) : -1;
  if (index < 0) return ErrorAnswer(NotFoundFailure());
  // Later elements move down one index but keep their ids: removing 1 from 0, 1, 2 leaves id 2 at
  // index 1, and NextFreeObjId hands out 1 again.
  stored->erase(stored->begin() + index);
  if (MaybeFailure bad = session.Save()) return ErrorAnswer(*bad);
  return SuccessAnswer();
}

char* RemovePrjAllJson(const char* depot, const char* prjCode, const char* app) {
  if (MaybeFailure bad = CheckPrjParams(depot, prjCode, app)) return ErrorAnswer(*bad);
  PrjJsonSession session(depot, prjCode, app);
  if (MaybeFailure bad = session.Locate(false)) return ErrorAnswer(*bad);
  // Needed although nothing is read: it keeps the file from vanishing between the read and the
  // save of another operation holding this lock.
  if (MaybeFailure bad = session.Lock()) return ErrorAnswer(*bad);
  (void)nkos::DeleteFile(nkos::ToOsPath(session.Path()));  // a missing document is removed too
  return SuccessAnswer();
}

}  // namespace nkworkspace
