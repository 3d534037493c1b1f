// Export shims of the model-database maintenance: object deletion and the layer list.
#include "ExportShim.h"
#include "nktiles/ObjectDeletion.h"
#include "norka/nk_modeldb.h"

using namespace nkapi;

extern "C" {

NORKA_API char* nkDeleteObjsInDB(const char* dataSource, const NkObjIdMultimap* objects) {
  return Shim("nkDeleteObjsInDB", kNoText,
              [&] { return nktiles::DeleteObjsInDB(dataSource, objects); });
}

NORKA_API char* nkListLayersInModelDB(const char* modelName, const char* dataSource,
                                      const char* folder, const char* subFolder) {
  return Shim("nkListLayersInModelDB", kNoText, [&] {
    return nktiles::ListLayersInModelDB(modelName, dataSource, folder, subFolder);
  });
}

}  // extern "C"
