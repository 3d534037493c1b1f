// Removing files: one by name or id, lists of them, and all of a collection. Removals answer
// success when the depot or project cannot be resolved: there is nothing to remove.
#include "files/PrjFiles.h"
#include "media/MediaRequests.h"
#include "names/SafeNames.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/ErrorCodes.h"
#include "nkworkspace/ProjectDataFiles.h"
#include "store/StoreFiles.h"
#include "store/StoreFrame.h"
#include "store/StoreLock.h"

namespace nkworkspace {
namespace {

// Deletes stored files under the File lock, after checking the request and resolving the
// collection folder without creating it. Single ids and id lists share RemoveIds, which tries
// every id and then names the files that stayed. Removal by name stops at the first file that
// cannot be deleted. Emptying a collection checks its arguments itself and then clears the id
// folder and the named folder in one lock holding.
char* FailedIdFiles(const std::vector<std::u16string>& failed) {
  if (failed.empty()) return SuccessAnswer();
  CNkString text(u"删除下述文件失败: ");
  for (size_t i = 0; i < failed.size(); ++i) {
    // Two files that stayed read as "5.txt,7.jpg" after the heading text.
    if (i > 0) text += u',';
    text += failed[i];
  }
  return ErrorAnswer(nkframe::kErrNoAccess, text);
}

char* RemoveIds(const char* depot, const char* prjCode, const char* app,
                const std::vector<int>& ids) {
  std::u16string folder;
  // A true result here is a failure, and it ends the call before a lock name is made from
  // arguments that did not resolve.
  if (GetPrjSubFolder(depot, prjCode, app, kIdFiles, false, folder)) return SuccessAnswer();
  StoreLock lock;
  if (MaybeFailure bad = lock.Acquire(depot, prjCode, app, StoreKind::File))
    return ErrorAnswer(*bad);
  std::vector<std::u16string> failed;
  // All ids add to the same list, so a file that stays for one id does not keep the later ids from
  // being deleted.
  for (int id : ids) DeleteIdFiles(folder, id, failed);
  return FailedIdFiles(failed);
}

}  // namespace

char* RemovePrjFileByName(const char* depot, const char* prjCode, const char* app,
                          const char* fileName) {
  // The name is checked before it is joined to the folder to form a path.
  if (!IsValidPrjName(fileName)) return ErrorAnswer(FileNameFailure());
  std::u16string folder;
  if (GetPrjSubFolder(depot, prjCode, app, kNamedFiles, false, folder)) return SuccessAnswer();
  StoreLock lock;
  if (MaybeFailure bad = lock.Acquire(depot, prjCode, app, StoreKind::File))
    return ErrorAnswer(*bad);
  if (MaybeFailure bad = DeleteNamedFile(folder + NkStringUtils::FromAnsi(fileName)))
    return ErrorAnswer(*bad);
  return SuccessAnswer();
}

char* RemovePrjFileById(const char* depot, const char* prjCode, const char* app, int32_t objId) {
  // The braces make a list of one id, so the answer has the same form as for a list request.
  return RemoveIds(depot, prjCode, app, {objId});
}

char* DelPrjFileByNames(const char* depot, const char* prjCode, const char* app,
                        const char* jsonData) {
  Json keys;
  if (MaybeFailure bad = ParseMediaRequest(jsonData, "keys", keys)) return ErrorAnswer(*bad);
  std::u16string folder;
  if (GetPrjSubFolder(depot, prjCode, app, kNamedFiles, false, folder)) return SuccessAnswer();
  StoreLock lock;
  if (MaybeFailure bad = lock.Acquire(depot, prjCode, app, StoreKind::File))
    return ErrorAnswer(*bad);
  // Keys are checked and deleted one at a time. With three keys of which the second is invalid,
  // the first file is already gone when the error is answered, and the third is not touched.
  for (const Json& key : keys) {
    const std::u16string name =
        key.is_string() ? NkStringUtils::FromUtf8(key.get<std::string>()) : std::u16string();
    // A key that is not a string arrives here as an empty name, because asking it for a string
    // would throw.
    if (!IsValidPrjNameW(name)) return ErrorAnswer(FileKeyNameFailure());
    if (MaybeFailure bad = DeleteNamedFile(folder + name)) return ErrorAnswer(*bad);
  }
  return SuccessAnswer();
}

char* DelPrjFileByIds(const char* depot, const char* prjCode, const char* app,
                      const char* jsonData) {
  Json objIds;
  if (MaybeFailure bad = ParseMediaRequest(jsonData, "objIds", objIds)) return ErrorAnswer(*bad);
  // The whole list is removed in one lock holding, not one per id.
  return RemoveIds(depot, prjCode, app, IdsOfArray(objIds));
}

char* RemovePrjAllFile(const char* depot, const char* prjCode, const char* app) {
  // The arguments are checked before they make a lock name.
  if (MaybeFailure bad = CheckPrjParams(depot, prjCode, app)) return ErrorAnswer(*bad);
  StoreLock lock;
  if (MaybeFailure bad = lock.Acquire(depot, prjCode, app, StoreKind::File))
    return ErrorAnswer(*bad);
  // The id files go first; when that fails, the named files are left as they are.
  if (MaybeFailure bad = DeletePrjFolderFiles(depot, prjCode, app, kIdFiles))
    return ErrorAnswer(*bad);
  if (MaybeFailure bad = DeletePrjFolderFiles(depot, prjCode, app, kNamedFiles))
    return ErrorAnswer(*bad);
  return SuccessAnswer();
}

}  // namespace nkworkspace
