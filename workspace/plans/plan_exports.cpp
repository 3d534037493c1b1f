// The frame of the plan exports: argument checks, the folder lock, the plan folder, the action.
#include "names/DepotFolders.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/ErrorCodes.h"
#include "nkworkspace/Plans.h"
#include "plans/CRpcLock.h"
#include "plans/PlanActions.h"

namespace nkworkspace {
namespace {

// Runs a plan action while a local CRpcLock object is alive, so the answer is built before that
// object goes. Each step that fails returns its own error answer and the action is not called. The
// order matters: the folder name is checked before it enters the lock name and the path, and
// PlanFolder() is read only after GetPlanFolder() has set it.
template <class Action>
char* RunOnPlanFolder(const char* depot, const char* folder, Action&& action) {
  if (depot == nullptr || folder == nullptr)
    return ErrorAnswer(nkframe::kErrBadArgument, u"一个或多个参数为NULL");
  std::u16string folderName = NkStringUtils::FromAnsi(folder);
  if (!IsDepotFolderName(folderName)) return ErrorAnswer(nkframe::kErrBadArgument, u"API参数无效");
  CRpcLock lock(NkStringUtils::FromAnsi(depot), std::move(folderName));
  if (MaybeFailure bad = lock.Lock()) return ErrorAnswer(*bad);
  if (MaybeFailure bad = lock.GetPlanFolder()) return ErrorAnswer(*bad);
  return action(lock.PlanFolder());
}

}  // namespace

char* ProjPlanQuery(const char* depot, const char* folder, const char* jsonData) {
  return RunOnPlanFolder(depot, folder, [&](const std::u16string& planFolder) {
    // A null jsonData gets this far; QueryProjPlan then returns a null pointer instead of an error
    // answer.
    return QueryProjPlan(planFolder, jsonData);
  });
}

char* ProjPlanEdit(const char* depot, const char* folder, const char* jsonData) {
  return RunOnPlanFolder(depot, folder, [&](const std::u16string& planFolder) {
    return EditProjPlan(planFolder, jsonData);
  });
}

}  // namespace nkworkspace
