// Export shim of the Draco encoder test.
#include "nkframe/ExportFrame.h"
#include "nktiles/DracoModule.h"
#include "norka/nk_draco.h"

extern "C" {

NORKA_API bool nkTestLoadDraco(char* msg, uint32_t msgSize) {
  return nkframe::Guarded("nkTestLoadDraco", false,
                          [&] { return nktiles::TestLoadDraco(msg, msgSize); });
}

}  // extern "C"
