// Removing pictures: one by name or id, lists of them, and all of a collection. Removals answer
// success when the depot or project cannot be resolved: there is nothing to remove.
#include "images/PrjImages.h"
#include "media/MediaRequests.h"
#include "names/SafeNames.h"
#include "nkfcu/NkStringUtils.h"
#include "nkworkspace/ProjectImages.h"
#include "store/StoreFiles.h"
#include "store/StoreFrame.h"
#include "store/StoreLock.h"

namespace nkworkspace {
namespace {

// Deletes pictures together with their thumbnails, working on base paths: folder plus name or id,
// without an extension. DeleteImageFiles turns each base into the files that belong to it, so
// callers need not know whether a picture is a PNG or a JPEG. Every removal runs under the Image
// lock. The list forms go on after a picture that cannot be deleted and answer with the last such
// failure, while clearing a collection stops at the first folder that fails.
char* RemoveOne(const char* depot, const char* prjCode, const char* app, const char16_t* sub,
                const std::u16string& item, bool createFolders) {
  std::u16string folder;
  // A true result is a failure. It returns before the lock is taken, so arguments that did not
  // resolve never become a lock name.
  if (GetPrjSubFolder(depot, prjCode, app, sub, createFolders, folder)) return SuccessAnswer();
  StoreLock lock;
  if (MaybeFailure bad = lock.Acquire(depot, prjCode, app, StoreKind::Image))
    return ErrorAnswer(*bad);
  // For item "7" this covers "7.png", "7.jpg" and the three thumbnails such as "7.Thum64.jpg".
  if (MaybeFailure bad = DeleteImageFiles(folder + item)) return ErrorAnswer(*bad);
  return SuccessAnswer();
}

}  // namespace

char* RemovePrjImageByName(const char* depot, const char* prjCode, const char* app,
                           const char* imageName) {
  if (!IsValidPrjName(imageName)) return ErrorAnswer(ImageNameFailure());
  return RemoveOne(depot, prjCode, app, kNamedImages, NkStringUtils::FromAnsi(imageName), true);
}

char* RemovePrjImageById(const char* depot, const char* prjCode, const char* app, int32_t objId) {
  // The id is used as its decimal text and needs no lookup, because that text is the base name of
  // the stored files.
  return RemoveOne(depot, prjCode, app, kIdImages, IdText(objId), false);
}

char* DelPrjImageByNames(const char* depot, const char* prjCode, const char* app,
                         const char* jsonData) {
  Json keys;
  if (MaybeFailure bad = ParseMediaRequest(jsonData, "keys", keys)) return ErrorAnswer(*bad);
  std::u16string folder;
  if (GetPrjSubFolder(depot, prjCode, app, kNamedImages, true, folder)) return SuccessAnswer();
  StoreLock lock;
  if (MaybeFailure bad = lock.Acquire(depot, prjCode, app, StoreKind::Image))
    return ErrorAnswer(*bad);
  // Stays empty while all deletions succeed; a later failure overwrites an earlier one.
  MaybeFailure lastFailed;
  for (const Json& key : keys) {
    const std::u16string name =
        key.is_string() ? NkStringUtils::FromUtf8(key.get<std::string>()) : std::u16string();
    // An invalid key ends the request at once, unlike a picture that cannot be deleted. Pictures
    // of earlier keys are gone by then, and the name error is answered even if one of them had
    // failed.
    if (!IsValidPrjNameW(name)) return ErrorAnswer(ImageNameFailure());
    if (MaybeFailure bad = DeleteImageFiles(folder + name)) lastFailed = bad;
  }
  return lastFailed ? ErrorAnswer(*lastFailed) : SuccessAnswer();
}

char* DelPrjImageByIds(const char* depot, const char* prjCode, const char* app,
                       const char* jsonData) {
  Json objIds;
  if (MaybeFailure bad = ParseMediaRequest(jsonData, "objIds", objIds)) return ErrorAnswer(*bad);
  std::u16string folder;
  if (GetPrjSubFolder(depot, prjCode, app, kIdImages, false, folder)) return SuccessAnswer();
  StoreLock lock;
  if (MaybeFailure bad = lock.Acquire(depot, prjCode, app, StoreKind::Image))
    return ErrorAnswer(*bad);
  MaybeFailure lastFailed;
  // With ids 3, 4 and 5 where 3 and 5 are in use, 4 is still deleted and the answer carries the
  // failure of 5.
  for (int id : IdsOfArray(objIds)) {
    if (MaybeFailure bad = DeleteImageFiles(folder + IdText(id))) lastFailed = bad;
  }
  return lastFailed ? ErrorAnswer(*lastFailed) : SuccessAnswer();
}

char* RemovePrjAllImage(const char* depot, const char* prjCode, const char* app) {
  // The arguments are checked before they make a lock name.
  if (MaybeFailure bad = CheckPrjParams(depot, prjCode, app)) return ErrorAnswer(*bad);
  // One holding covers both folders, so no writer using this lock can add a picture between the
  // two steps.
  StoreLock lock;
  if (MaybeFailure bad = lock.Acquire(depot, prjCode, app, StoreKind::Image))
    return ErrorAnswer(*bad);
  // Id pictures go first; a failure here leaves the named pictures untouched.
  if (MaybeFailure bad = DeletePrjFolderFiles(depot, prjCode, app, kIdImages))
    return ErrorAnswer(*bad);
  if (MaybeFailure bad = DeletePrjFolderFiles(depot, prjCode, app, kNamedImages))
    return ErrorAnswer(*bad);
  return SuccessAnswer();
}

}  // namespace nkworkspace
