// Depot names to folders through the data-source registry. A depot that entered the registry's
// file after it was loaded is found by the resolution with reload; the plain lookup sees it only
// after something has reloaded the registry.
#pragma once
#include "nkfcu/NkTypes.h"

namespace nkframe {
// The depot's folder ('/'-ended), or NULL when the registry does not know the name even after
// one reload. The text belongs to the registry and stays valid for the process.
const NkWChar* ResolveDepotPath(const NkWChar* name);
// One lookup, no reload.
const NkWChar* LookUpDepotPath(const NkWChar* name);
}  // namespace nkframe
