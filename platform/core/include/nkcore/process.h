// Process-wide exports of NorkaCore: the install folder and the debug log line sink.
// Every other core header includes this one for NKCORE_API.
#pragma once
#include "nkfcu/NkTypes.h"

#define NKCORE_API __attribute__((visibility("default")))

extern "C" {
// The install folder: $NORKA_HOME made absolute when set, else the folder of libNorkaCore.so.
// Never NULL, ends with '/', one static text that lives as long as the process.
NKCORE_API const NkWChar* nkGetInstallPath(void);
// One UTF-16 diagnostics line; NULL is ignored. Lines starting "ZTRDBG" are dropped unless trace is
// on.
NKCORE_API void nkDebugLog(const NkWChar* text);
// The same for a text in the ANSI code page.
NKCORE_API void nkDebugLogA(const char* ansiText);
// True when "ZTRDBG" trace lines would be written: callers test it before formatting one.
NKCORE_API bool nkDebugTraceEnabled(void);
}
