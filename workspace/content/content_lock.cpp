// The named lock of a project content call.
#include "content/ContentLock.h"

#include "nkcore/datasources.h"

namespace nkworkspace {
namespace {

constexpr std::u16string_view kPrefix = u"nkProjContent_";

// "a/b", "a\\b" and "a//b/" name one folder.
std::u16string NormalisedFolder(std::u16string_view folder) {
  std::u16string out;
  for (char16_t c : folder) {
    if (c == u'/') c = u'\\';
    if (c == u'\\' && (out.empty() || out.back() == u'\\')) continue;
    out.push_back(c);
  }
  while (!out.empty() && out.back() == u'\\') out.pop_back();
  return out;
}

}  // namespace

std::u16string ContentLockName(std::u16string_view depot, std::u16string_view project) {
  const std::u16string given(depot);
  // Depot lookups ignore case; lock names are compared exactly.
  const NkWChar* registered = CNkDataSources::GetInstance()->GetDepotName(given.c_str());
  std::u16string name(kPrefix);
  name += registered != nullptr ? std::u16string(registered) : given;
  name += u'_';
  name += NormalisedFolder(project);
  return name;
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
  lock.Acquire(ContentLockName(depot, project));
}

}  // namespace nkworkspace
