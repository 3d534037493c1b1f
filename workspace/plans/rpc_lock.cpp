// The lock and folders of plan and clip calls.
#include "names/DepotFolders.h"
#include "names/LockNames.h"
#include "nkframe/DepotResolution.h"
#include "nkframe/ErrorCodes.h"
#include "nkos/NkOsFile.h"
#include "plans/CRpcLock.h"

namespace nkworkspace {

// Locks one depot and folder pair and works out where its plans are kept. Lock() makes a single
// attempt on a name built from both parts and answers an error if it fails. GetPlanFolder() looks
// the depot up first, so an undefined depot fails before any folder is made.
MaybeFailure CRpcLock::Lock() {
  if (m_lock.Acquire(MakeRpcLockName(m_depot, m_folder))) return std::nullopt;
  return Failure{nkframe::kErrIo, u"目录被锁定，请稍后重试"};
}

MaybeFailure CRpcLock::ResolveFolder(std::u16string& out) const {
  const NkWChar* depotPath = nkframe::LookUpDepotPath(m_depot.c_str());
  if (depotPath == nullptr)
    return Failure{nkframe::kErrNotFound, CNkString(u"仓库 ") + m_depot + u" 未定义"};
  out = DepotFolderPath(depotPath, m_folder);
  return std::nullopt;
}

MaybeFailure CRpcLock::GetPlanFolder() {
  std::u16string folder;
  if (MaybeFailure bad = ResolveFolder(folder)) return bad;
  m_planFolder = folder + u"/ProjPlan";
  (void)nkos::MakeDir(nkos::ToOsPath(m_planFolder));  // an existing one is fine
  // Each level is made in turn, because "Project" needs its parent to exist.
  m_planFolder += u"/Project";
  (void)nkos::MakeDir(nkos::ToOsPath(m_planFolder));
  return std::nullopt;
}

}  // namespace nkworkspace
