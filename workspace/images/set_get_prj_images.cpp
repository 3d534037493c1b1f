// Saving and reading pictures by name and by id.
#include "images/PrjImages.h"
#include "media/MediaRequests.h"
#include "names/SafeNames.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/ErrorCodes.h"
#include "nkworkspace/ProjectImages.h"
#include "store/StoreFiles.h"
#include "store/StoreFrame.h"
#include "store/StoreIds.h"
#include "store/StoreLock.h"

namespace nkworkspace {
namespace {

// Saves at folder + (name, or id, or a new id when id is 0); answers the id used.
char* SaveInCollection(const char* depot, const char* prjCode, const char* app, const char16_t* sub,
                       const char* name, int id, const void* data, uint32_t len, int32_t type) {
  // The folder is resolved twice: first without creating anything, to check the arguments, and
  // again with true once the data is accepted.
  std::u16string folder;
  if (MaybeFailure bad = GetPrjSubFolder(depot, prjCode, app, sub, false, folder))
    return ErrorAnswer(*bad);
  // Nothing is touched for data that could never be stored.
  if (MaybeFailure bad = CheckStoreData(data, len)) return ErrorAnswer(*bad);
  (void)GetPrjSubFolder(depot, prjCode, app, sub, true, folder);
  StoreLock lock;
  if (MaybeFailure bad = lock.Acquire(depot, prjCode, app, StoreKind::Image))
    return ErrorAnswer(*bad);
  // A name takes precedence, and id is then ignored. The flag is kept because id is about to be
  // replaced by the new number.
  const bool anonymous = name == nullptr && id == 0;
  if (anonymous) {
    // The listing and the save below share one lock holding, which keeps two writers from being
    // given the same id. Thumbnails do not disturb the list: "12.Thum64.jpg" has the stem
    // "12.Thum64", which is no id.
    id = NextFreeId(ListImageIds(folder));
    if (id <= 0) return ErrorAnswer(nkframe::kErrIo, u"没有可用的图片ObjId");
  }
  // The base has no extension, since the save also has to reach the thumbnails and the picture of
  // the other type.
  const std::u16string base =
      folder + (name != nullptr ? NkStringUtils::FromAnsi(name) : IdText(id));
  // Only type 1 means PNG; every other value is stored as ".jpg". The bytes are not compared with
  // the type here.
  const bool png = type == 1;
  if (MaybeFailure bad = SaveImageAndThumbnails(base, png, data, len)) return ErrorAnswer(*bad);
  // The files are complete at this point, so the lock is given up before the thumbnail work is
  // queued and other callers need not wait for it.
  lock.Release();
  // The queue needs the real picture file, so the extension goes back on.
  QueueThumbnails(base + (png ? u".png" : u".jpg"));
  if (!anonymous) return SuccessAnswer();
  Json answer = Json::object();
  answer["objId"] = id;
  answer["Error"] = ErrorCodeZero();
  return JsonAnswer(answer);
}

char* ReadFromCollection(const char* depot, const char* prjCode, const char* app,
                         const char16_t* sub, const std::u16string& item, uint32_t size,
                         char** outData, uint32_t* outLen, char* mime) {
  // Callers clear the outputs first, so an error return from here leaves them null and 0.
  std::u16string folder;
  if (MaybeFailure bad = GetPrjSubFolder(depot, prjCode, app, sub, false, folder))
    return ErrorAnswer(*bad);
  StoreLock lock;
  if (MaybeFailure bad = lock.Acquire(depot, prjCode, app, StoreKind::Image))
    return ErrorAnswer(*bad);
  nkos::Buffer bytes;
  // Size 2 tries ".Thum128.jpg", then ".jpg", then ".png"; a size outside 1 to 3 starts at ".jpg".
  // The type text is written along the way, even if no file can be read, and mime needs room for
  // 11 bytes, "image/jpeg" and its closing zero.
  if (MaybeFailure bad = ReadPrjImage(folder + item, size, bytes, mime)) return ErrorAnswer(*bad);
  HandOut(bytes, outData, outLen);
  // nullptr is the success value of a read; any text returned is an error answer.
  return nullptr;
}

bool ClearOuts(char** outData, uint32_t* outLen, char* mime) {
  // With one pointer missing, none of the others is written. mime is only tested here, as
  // ReadPrjImage fills it.
  if (outData == nullptr || outLen == nullptr || mime == nullptr) return false;
  *outData = nullptr;
  *outLen = 0;
  return true;
}

}  // namespace

char* SetPrjImage(const char* depot, const char* prjCode, const char* app, const char* imageName,
                  const void* data, uint32_t len, int32_t type) {
  // An empty name counts the same as null, and both lead to a new id picture.
  if (imageName != nullptr && *imageName != '\0') {
    if (!IsValidPrjName(imageName)) return ErrorAnswer(ImageNameFailure());
    return SaveInCollection(depot, prjCode, app, kNamedImages, imageName, 0, data, len, type);
  }
  // Null name and id 0 together make SaveInCollection choose an id and report it.
  return SaveInCollection(depot, prjCode, app, kIdImages, nullptr, 0, data, len, type);
}

char* SetPrjImageById(const char* depot, const char* prjCode, const char* app, int32_t objId,
                      const void* data, uint32_t len, int32_t type) {
  // Zero has to stop here: further down it would mean a new id, and the picture would be saved
  // under a different number.
  if (objId <= 0) return ErrorAnswer(nkframe::kErrBadArgument, u"图片ObjId应大于0");
  // One save replaces the old picture of either extension in one lock holding, so no other
  // writer comes between and a writer killed midway leaves the old picture or the new one.
  return SaveInCollection(depot, prjCode, app, kIdImages, nullptr, objId, data, len, type);
}

char* GetPrjImageByName(const char* depot, const char* prjCode, const char* app,
                        const char* imageName, uint32_t size, char** outData, uint32_t* outLen,
                        char* mime) {
  // This runs before the name check, so a refused name also leaves cleared outputs.
  if (!ClearOuts(outData, outLen, mime))
    return ErrorAnswer(nkframe::kErrNullArgument, u"参数为空!");
  if (!IsValidPrjName(imageName)) return ErrorAnswer(ImageNameFailure());
  return ReadFromCollection(depot, prjCode, app, kNamedImages, NkStringUtils::FromAnsi(imageName),
                            size, outData, outLen, mime);
}

char* GetPrjImageById(const char* depot, const char* prjCode, const char* app, int32_t objId,
                      uint32_t size, char** outData, uint32_t* outLen, char* mime) {
  if (!ClearOuts(outData, outLen, mime))
    return ErrorAnswer(nkframe::kErrNullArgument, u"参数为空!");
  // The id is not range checked; one without files ends in the failure of the last attempt, the
  // ".png" read.
  return ReadFromCollection(depot, prjCode, app, kIdImages, IdText(objId), size, outData, outLen,
                            mime);
}

char* GetPrjAllImage(const char* depot, const char* prjCode, const char* app) {
  if (MaybeFailure bad = CheckPrjParams(depot, prjCode, app)) return ErrorAnswer(*bad);
  std::u16string named, ids;
  // Both folders must resolve; the second is not tried if the first fails. A depot or project that
  // cannot be resolved is not an error here: the answer then has two empty arrays.
  const bool rooted = !GetPrjSubFolder(depot, prjCode, app, kNamedImages, false, named) &&
                      !GetPrjSubFolder(depot, prjCode, app, kIdImages, false, ids);
  StoreLock lock;
  if (MaybeFailure bad = lock.Acquire(depot, prjCode, app, StoreKind::Image))
    return ErrorAnswer(*bad);
  Json answer = Json::object();
  answer["Error"] = ErrorCodeZero();
  answer["namedImages"] = Json::array();
  answer["idImages"] = Json::array();
  if (rooted) {
    // Thumbnails are left out, and a name stored as both "a.jpg" and "A.png" appears once.
    for (const std::u16string& n : ListImageNames(named))
      answer["namedImages"].push_back(NkStringUtils::ToUtf8(n));
    for (int id : ListImageIds(ids)) answer["idImages"].push_back(id);
  }
  return JsonAnswer(answer);
}

}  // namespace nkworkspace
