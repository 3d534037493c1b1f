// Export shims of the connection pool reports and the registry reload.
#include "ExportShim.h"
#include "nktiles/DataSourceQueries.h"
#include "norka/nk_datasources.h"

using namespace nkapi;

extern "C" {

// Passes the connection count, the details of one connection by index and the registry reload to
// nktiles through Shim. The value given to Shim after the name is 0 for the count and false for
// the other two, matching their return types.
NORKA_API int32_t nkGetConnectionCount(void) {
  return Shim("nkGetConnectionCount", 0, [] { return nktiles::GetConnectionCount(); });
}

NORKA_API bool nkGetConnectionInfo(int32_t index, char* dataSource, uint32_t* threadId,
                                   uint32_t* lastUsed, uint32_t* refs) {
  return Shim("nkGetConnectionInfo", false, [&] {
    return nktiles::GetConnectionInfo(index, dataSource, threadId, lastUsed, refs);
  });
}

NORKA_API bool nkReloadDataSources(void) {
  return Shim("nkReloadDataSources", false, [] { return nktiles::ReloadDataSources(); });
}

}  // extern "C"
