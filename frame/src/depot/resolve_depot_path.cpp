// Depot folders by name, with one reload of the registry on a miss.
#include "nkcore/datasources.h"
#include "nkframe/DepotResolution.h"

namespace nkframe {

const NkWChar* LookUpDepotPath(const NkWChar* name) {
  if (name == nullptr) return nullptr;
  return CNkDataSources::GetInstance()->GetDepotPath(name);
}

const NkWChar* ResolveDepotPath(const NkWChar* name) {
  if (name == nullptr) return nullptr;
  CNkDataSources* registry = CNkDataSources::GetInstance();
  if (const NkWChar* path = registry->GetDepotPath(name)) return path;
  // A miss may be a depot added since the registry was read; a reload of an unchanged file
  // costs one stat. Its answer does not matter: the second lookup decides.
  (void)registry->Reload();
  return registry->GetDepotPath(name);
}

}  // namespace nkframe
