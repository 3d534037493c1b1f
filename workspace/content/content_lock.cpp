// The named lock of a project content call.
#include "content/ContentLock.h"

#include "nkframe/LockNames.h"

namespace nkworkspace {
namespace {

// Names and acquires the lock while the call object is being constructed. A failed acquire is not
// reported here, so callers have to ask IsHeld before they touch the resource.
constexpr std::u16string_view kPrefix = u"nkProjContent_";

}  // namespace

std::u16string ContentLockName(std::u16string_view depot, std::u16string_view project) {
  return nkframe::DepotLockName(kPrefix, depot, project);
}

CProjContentLock::CProjContentLock(std::u16string_view resource) : lock(true) {
  std::u16string name(kPrefix);
  name += resource;
  lock.Acquire(name);
}

CProjContentLock::CProjContentLock(const NkWChar* depotName, const NkWChar* projectName)
    : lock(true),
      depot(depotName != nullptr ? depotName : u""),
      project(projectName != nullptr ? projectName : u"") {
  // Uses the members, not the arguments: a NULL argument has become an empty text there.
  lock.Acquire(ContentLockName(depot, project));
}

}  // namespace nkworkspace
