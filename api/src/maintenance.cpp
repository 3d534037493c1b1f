// Export shims of the model-database maintenance: object deletion and the layer list.
#include "nkframe/ExportFrame.h"
#include "nktiles/ObjectDeletion.h"
#include "norka/nk_modeldb.h"

extern "C" {

NORKA_API char* nkDeleteObjsInDB(const char* dataSource, const NkObjIdMultimap* objects) {
  return nkframe::Guarded<char*>("nkDeleteObjsInDB", nullptr,
                                 [&] { return nktiles::DeleteObjsInDB(dataSource, objects); });
}

NORKA_API char* nkListLayersInModelDB(const char* modelName, const char* dataSource,
                                      const char* folder, const char* subFolder) {
  return nkframe::Guarded<char*>("nkListLayersInModelDB", nullptr, [&] {
    return nktiles::ListLayersInModelDB(modelName, dataSource, folder, subFolder);
  });
}

}  // extern "C"
