// Export shims of the log board.
#include "norka/nk_logboard.h"

#include "nkframe/ExportFrame.h"
#include "nkframe/LogBoard.h"

using nkframe::Guarded;
using nkframe::GuardedVoid;

char* nkGetLogParam(void) {
  return Guarded("nkGetLogParam", static_cast<char*>(nullptr),
                 [] { return nkframe::GetLogParam(); });
}

uint32_t nkAddLog(const char* text) {
  return Guarded("nkAddLog", uint32_t{0}, [&] { return nkframe::AddLog(text); });
}

void nkRemoveLog(uint32_t id) {
  GuardedVoid("nkRemoveLog", [&] { nkframe::RemoveLog(id); });
}

void nkRemoveAllLog(void) {
  GuardedVoid("nkRemoveAllLog", [] { nkframe::RemoveAllLog(); });
}
