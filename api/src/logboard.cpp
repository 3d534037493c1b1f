// Export shims of the log board.
#include "ExportShim.h"
#include "norka/nk_logboard.h"

#include "nkframe/LogBoard.h"

using namespace nkapi;

// Forwards the log board calls to nkframe through Shim, or ShimVoid where nothing is returned. The
// id that nkAddLog returns is what nkRemoveLog takes.
char* nkGetLogParam(void) {
  return Shim("nkGetLogParam", kNoText, [] { return nkframe::GetLogParam(); });
}

uint32_t nkAddLog(const char* text) {
  return Shim("nkAddLog", uint32_t{0}, [&] { return nkframe::AddLog(text); });
}

void nkRemoveLog(uint32_t id) {
  ShimVoid("nkRemoveLog", [&] { nkframe::RemoveLog(id); });
}

void nkRemoveAllLog(void) {
  ShimVoid("nkRemoveAllLog", [] { nkframe::RemoveAllLog(); });
}
