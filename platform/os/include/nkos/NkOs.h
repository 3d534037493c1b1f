// OS layer: Win32-style error numbers, clock, threads, debug output, random bytes.
#pragma once
#include <cstdint>
#include <string_view>

#include "nkfcu/NkTypes.h"

namespace nkos {
constexpr uint32_t kInfinite = 0xFFFFFFFF;
NKFCU_API uint32_t GetLastError();
NKFCU_API void SetLastError(uint32_t code);
NKFCU_API uint32_t FromErrno(int e);
NKFCU_API uint32_t GetTickCount();  // ms of CLOCK_BOOTTIME, truncated to 32 bits (wraps)
NKFCU_API uint64_t GetTickCount64();
NKFCU_API int64_t Now();  // seconds since 1970 UTC
NKFCU_API void Sleep(uint32_t ms);
NKFCU_API uint32_t CurrentThreadId();  // gettid(), cached per thread
NKFCU_API uint32_t CurrentProcessId();
NKFCU_API bool DebugEnabled();
NKFCU_API void DebugOutput(std::string_view utf8Line);
NKFCU_API void SetDebugSink(std::string_view target);  // "" off, "stderr", a file, or a folder ending "/"
NKFCU_API bool RandomBytes(void* out, size_t bytes);   // getrandom

// Test clock: while set, GetTickCount/GetTickCount64/Now answer the fake values.
NKFCU_API void SetFakeClock(bool on, uint64_t tickMs, int64_t nowSeconds);
}  // namespace nkos
