// Edits of the registry file for the operator of an install folder (the nkmodeldb registry
// commands): the first administrator token, data sources and depots. Holding the folder is the
// right to edit it, so no caller token is asked; no C export of the library reaches these.
// Each edit takes the registry's lock, re-reads the file, checks the new entry against it,
// rewrites the file atomically (mode 0600) and publishes the new state. On failure error (not
// NULL) receives the code and text and the file is unchanged. Texts are UTF-16 and NULL-safe.
#pragma once
#include "nkcore/process.h"
#include "nkfcu/NkObject.h"

namespace nkcore {

// A token record as CNkDataSources::AddAccessToken makes one (the same rules for the token, the
// user name and the expiry; stored as a salted hash), without a calling administrator.
NKCORE_API bool RegistryAddAccessToken(const NkWChar* token, const NkWChar* userName, bool isAdmin,
                                       const NkWChar* expiry, CNkObject* error);
// A data source: a unique name, the path of an existing file or package folder (relative paths
// are taken from the install folder) and, when accessJson (UTF-8) is not NULL, its "access"
// object ({"anonymous": "none", "authenticated": "read", "users": {...}}).
NKCORE_API bool RegistryAddDataSource(const NkWChar* name, const NkWChar* path,
                                      const char* accessJson, CNkObject* error);
// A depot: a unique name without "/" or "\", an existing folder, an optional description and,
// when accessJson is not NULL, its "dataSourceAccess" object.
NKCORE_API bool RegistryAddDepot(const NkWChar* name, const NkWChar* path, const NkWChar* desc,
                                 const char* accessJson, CNkObject* error);

}  // namespace nkcore
