// Tick counts, wall-clock seconds and sleeping, plus the process-wide test clock that replaces
// them while a test holds it.
#include <atomic>
#include <cerrno>
#include <ctime>

#include "nkos/NkOs.h"

namespace nkos {
namespace {
std::atomic<bool> g_fakeOn{false};
std::atomic<uint64_t> g_fakeTick{0};
std::atomic<int64_t> g_fakeNow{0};

uint64_t BootTimeMs() {
  timespec ts{};
  // CLOCK_BOOTTIME keeps counting through suspend: a wait measured in ticks includes the time
  // the machine slept, which callers of the tick count rely on.
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}
}  // namespace

uint64_t GetTickCount64() {
  if (g_fakeOn.load(std::memory_order_relaxed)) return g_fakeTick.load(std::memory_order_relaxed);
  return BootTimeMs();
}

uint32_t GetTickCount() {
  return static_cast<uint32_t>(GetTickCount64());
}

int64_t Now() {
  if (g_fakeOn.load(std::memory_order_relaxed)) return g_fakeNow.load(std::memory_order_relaxed);
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec);
}

void Sleep(uint32_t ms) {
  timespec req{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
  timespec rem{};
  // A signal must not cut the sleep short: continue with what is left.
  while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

void SetFakeClock(bool on, uint64_t tickMs, int64_t nowSeconds) {
  // Values first, so a reader that sees the flag also sees them (near enough for a test clock).
  g_fakeTick.store(tickMs, std::memory_order_relaxed);
  g_fakeNow.store(nowSeconds, std::memory_order_relaxed);
  g_fakeOn.store(on, std::memory_order_relaxed);
}
}  // namespace nkos
