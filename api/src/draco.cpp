// Export shim of the Draco encoder test.
#include "ExportShim.h"
#include "nktiles/DracoModule.h"
#include "norka/nk_draco.h"

using namespace nkapi;

extern "C" {

NORKA_API bool nkTestLoadDraco(char* msg, uint32_t msgSize) {
  return Shim("nkTestLoadDraco", false, [&] { return nktiles::TestLoadDraco(msg, msgSize); });
}

}  // extern "C"
