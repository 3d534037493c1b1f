// The out-of-line parts of the export frame: the debug line of a swallowed exception and the
// UTF-16 copy of an ANSI answer.
#include "nkframe/ExportFrame.h"

#include <string>

#include "nkfcu/NkExports.h"
#include "nkos/NkOs.h"

namespace nkframe {
void ReportSwallowedException(const char* exportName, const char* what) noexcept {
  try {
    if (!nkos::DebugEnabled()) return;
    std::string line = exportName ? exportName : "export";
    line += ": exception: ";
    line += what ? what : "unknown";
    nkos::DebugOutput(line);
  } catch (...) {
    // Out of memory while reporting: the failure answer still goes out.
  }
}

NkWChar* WidenAnsiAnswer(char* answer) {
  if (answer == nullptr) return nullptr;
  // The A form's answer goes back to the heap even when the copy fails.
  struct FreeAnswer {
    char* p;
    ~FreeAnswer() { nkFreeMem(p); }
  } owner{answer};
  TempWideBuffer wide;
  AnsiToWideTemp(wide, answer);
  return NkAnswerDupW(wide.text());
}
}  // namespace nkframe
