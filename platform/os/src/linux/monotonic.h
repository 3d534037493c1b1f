// The real monotonic clock for time-outs. Never the tick count: a test's fake clock stands still,
// and a wait measured by it would never end.
#pragma once
#include <time.h>

#include <algorithm>
#include <cstdint>

namespace nkos::detail {
inline uint64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// Whole milliseconds left until deadlineNs, rounded up so a wait never ends early.
inline uint32_t MsUntil(uint64_t deadlineNs) {
  const uint64_t now = MonotonicNs();
  if (now >= deadlineNs) return 0;
  return static_cast<uint32_t>(
      std::min<uint64_t>((deadlineNs - now + 999999u) / 1000000u, 0xFFFFFFFEu));
}
}  // namespace nkos::detail
