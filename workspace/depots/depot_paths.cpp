// Depot paths, definitions and the cache folder handed to the host in the ANSI code page.
#include <string>

#include "names/SafeNames.h"
#include "nkcore/datasources.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/DepotResolution.h"
#include "nkframe/TempStringBuffer.h"
#include "nkworkspace/DepotPaths.h"

namespace nkworkspace {

char* GetDepotPrjPath(const char* depot, const char* prj) {
  if (depot == nullptr || prj == nullptr || *depot == '\0' || *prj == '\0') return nullptr;
  std::u16string project = NkStringUtils::FromAnsi(prj);
  if (!IsSafeRelativeName(project)) return nullptr;
  const std::u16string name = NkStringUtils::FromAnsi(depot);
  const NkWChar* folder = nkframe::ResolveDepotPath(name.c_str());
  if (folder == nullptr) return nullptr;
  // Depot folders end with '/', and a host on this system cannot use a "\" in a path.
  for (char16_t& c : project) {
    if (c == u'\\') c = u'/';
  }
  const std::u16string path = std::u16string(folder) + project + u'/';
  return WideToAnsiNew(path.c_str());
}

char* GetDepotPathA(const char* depot) {
  if (depot == nullptr) return nullptr;
  const std::u16string name = NkStringUtils::FromAnsi(depot);
  return WideToAnsiNew(nkframe::LookUpDepotPath(name.c_str()));
}

char* GetDepotDefA(const char* depot) {
  if (depot == nullptr) return nullptr;
  const std::u16string name = NkStringUtils::FromAnsi(depot);
  return WideToAnsiNew(CNkDataSources::GetInstance()->GetDepotDef(name.c_str()));
}

char* GetCachePathA() {
  return WideToAnsiNew(CNkDataSources::GetInstance()->GetCachePath());
}

}  // namespace nkworkspace
