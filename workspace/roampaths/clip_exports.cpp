// The clip operations as the exports run them: the ok flag cleared, depot and folder required and
// the folder kept inside the depot, one manager per call holding the folder's lock.
#include "names/DepotFolders.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/ErrorCodes.h"
#include "nkworkspace/RoamPaths.h"
#include "roampaths/CRoamPathClipManager.h"

namespace nkworkspace {
namespace {

// Runs a clip operation for the exported functions and turns its outcome into an answer text.
// RunClipCall checks the arguments, builds a CRoamPathClipManager and must get through Open before
// the operation runs, because Open fills in the paths the operations use and takes the lock. Each
// export adds just a lambda that calls its manager method, which writes the answer and returns
// whether it succeeded. The manager is a local, so it lives until the answer text has been made.
template <class Operation>
char* RunClipCall(const char* depot, const char* folder, bool* ok, Operation&& operation) {
  if (ok != nullptr) *ok = false;
  if (depot == nullptr || folder == nullptr)
    return ErrorAnswer(nkframe::kErrBadArgument, u"一个或多个参数为NULL");
  std::u16string folderName = NkStringUtils::FromAnsi(folder);
  if (!IsDepotFolderName(folderName))
    return ErrorAnswer(nkframe::kErrBadArgument, u"folder参数无效");
  CRoamPathClipManager manager(NkStringUtils::FromAnsi(depot), std::move(folderName));
  if (MaybeFailure bad = manager.Open()) return ErrorAnswer(*bad);
  Json answer;
  const bool done = operation(manager, answer);
  // A failed operation has put its error in answer, so the text is returned either way and ok
  // tells the two apart.
  if (done && ok != nullptr) *ok = true;
  return JsonAnswer(answer);
}

}  // namespace

char* GetRoamPathClip(const char* depot, const char* folder, int32_t clipId, bool* ok) {
  return RunClipCall(depot, folder, ok, [&](CRoamPathClipManager& m, Json& answer) {
    return m.GetClip(clipId, answer);
  });
}

char* GetRoamPathClipsList(const char* depot, const char* folder, bool* ok) {
  return RunClipCall(depot, folder, ok,
                     [](CRoamPathClipManager& m, Json& answer) { return m.GetClipList(answer); });
}

char* SaveRoamPathClips(const char* depot, const char* folder, const char* clips, bool* ok) {
  return RunClipCall(depot, folder, ok, [&](CRoamPathClipManager& m, Json& answer) {
    return m.SaveClips(clips, answer);
  });
}

char* LoadRoamPathClips(const char* depot, const char* folder, bool* ok) {
  return RunClipCall(depot, folder, ok,
                     [](CRoamPathClipManager& m, Json& answer) { return m.LoadClips(answer); });
}

}  // namespace nkworkspace
