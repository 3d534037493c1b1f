// The frame of one plan or roam path clip call on a depot folder: the lock "nkRPC_" + depot + "_"
// + folder, held from before the depot lookup until the answer exists, which plans and clips of
// one folder share across threads and processes.
#pragma once
#include <string>

#include "answers/Answers.h"
#include "nkframe/CNamedEventLock.h"

namespace nkworkspace {

class CRpcLock {
 public:
  CRpcLock(std::u16string depot, std::u16string folder)
      : m_depot(std::move(depot)), m_folder(std::move(folder)) {}
  // Waits for the lock without time-out; error 14 when it cannot be opened.
  MaybeFailure Lock();
  // The depot's folder + folder (error 2 "仓库 X 未定义" when the registry does not know it).
  MaybeFailure ResolveFolder(std::u16string& out) const;
  // ResolveFolder + "/ProjPlan/Project", both levels made: the plan folder.
  MaybeFailure GetPlanFolder();

  const std::u16string& PlanFolder() const { return m_planFolder; }

 private:
  std::u16string m_planFolder;
  CNamedEventLock m_lock{true};
  std::u16string m_depot, m_folder;
};

}  // namespace nkworkspace
