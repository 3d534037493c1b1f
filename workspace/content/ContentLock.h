// CProjContentLock: the per-call object of the project content exports (model history, field
// lists, texture compression, import description). It holds the named lock of the call's
// resource and the state the history and the texture conversion build up; nothing survives the
// call.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "nkfcu/NkTypes.h"
#include "nkframe/CNamedEventLock.h"

namespace nkworkspace {

struct ModelHistoryRecord {
  std::u16string description;  // "DESC" of the model's last log row
  int64_t time = 0;            // seconds since 1970 UTC; 0 when unknown
  std::u16string dateText;     // the date "proj.json" gives for the model
};

class CProjContentLock {
 public:
  // Locked on "nkProjContent_" + resource: the resource of the call (a work folder, a data
  // source), so two calls on one resource run one after the other and others do not wait. The
  // caller spells the resource canonically (nkframe/LockNames.h).
  explicit CProjContentLock(std::u16string_view resource);
  // Locked on "nkProjContent_" + depot (as registered) + "_" + project (separators normalised).
  CProjContentLock(const NkWChar* depot, const NkWChar* project);
  CProjContentLock(const CProjContentLock&) = delete;
  CProjContentLock& operator=(const CProjContentLock&) = delete;

  // False when the lock could not be had; the call must then not touch the resource.
  bool IsHeld() const { return lock.IsHeld(); }

  CNamedEventLock lock;
  std::u16string depot;
  std::u16string project;
  std::map<std::u16string, ModelHistoryRecord> history;
  std::vector<std::u16string> snapshotModels;
  std::map<std::u16string, std::string> textureFiles;  // NAME -> image file (OS path)
  std::map<std::u16string, std::pair<int32_t, int32_t>> conversionList;
};

// "nkProjContent_" + depot + "_" + project with the depot spelled as registered and the project
// written with "\" separators, repeated and trailing ones dropped.
std::u16string ContentLockName(std::u16string_view depot, std::u16string_view project);

}  // namespace nkworkspace
