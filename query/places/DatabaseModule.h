// The database module libRaZuzOR.so, loaded from the install folder on first use.
#pragma once
#include "RaZuzORApi.h"

namespace nkquery {

struct DatabaseModule {
  NkConnectionOleDBFn connect = nullptr;
  NkGetOleDBSessionFn session = nullptr;
};

// Loads the module and looks up its entry points. A failed step is tried again on the next call;
// what succeeded stays for the process. False with the failing step's error text.
bool LoadDatabaseModule(DatabaseModule& module, const NkWChar** errorText);

}  // namespace nkquery
