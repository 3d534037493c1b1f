// The per-thread throughput record: totals, the 60-second window and its rates.
#include <limits>

#include "statistics/CThreadStatistics.h"

namespace nktiles {
namespace {
// Adds each report to running totals and to a window of recent events, then publishes the window's
// bytes and rate for readers. The queues and window sums are plain data of the owner thread;
// readers touch only the atomics. Relaxed order makes each figure whole by itself, but a reader
// may see figures from different reports side by side.
constexpr auto kRelaxed = std::memory_order_relaxed;

void Add(std::atomic<uint32_t>& counter, uint32_t value) {
  counter.store(counter.load(kRelaxed) + value, kRelaxed);  // one writer: no read-modify-write
}
}  // namespace

// 1500 bytes in 250 ms give 1500 / 0.25 = 6000. The clamp comes before the cast because converting
// a double outside the u32 range is undefined.
uint32_t ByteRate(uint32_t bytes, uint32_t ms) {
  if (ms == 0) return 0;
  const double rate = static_cast<double>(bytes) / (static_cast<double>(ms) / 1000.0);
  constexpr double kMax = std::numeric_limits<uint32_t>::max();
  return rate >= kMax ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(rate);
}

void CThreadStatistics::Publish(const WindowSums& sums, std::atomic<uint32_t>& windowBytes,
                                std::atomic<uint32_t>& windowRate) {
  windowBytes.store(sums.bytes, kRelaxed);
  // A window without milliseconds keeps the rate it last had.
  if (sums.ms != 0) windowRate.store(ByteRate(sums.bytes, sums.ms), kRelaxed);
}

void CThreadStatistics::AddServed(uint32_t now, uint32_t bytes, uint32_t ms, bool fromCache) {
  if (fromCache) {
    Add(m_cacheBytes, bytes);
    Add(m_cacheMs, ms);
  } else {
    Add(m_builtBytes, bytes);
    Add(m_builtMs, ms);
  }
  // Cached and built tiles share one queue in report order; the flag tells which sum an event must
  // later leave.
  m_servedEvents.push_back({now, bytes, ms, fromCache});
  WindowSums& added = fromCache ? m_cacheWindow : m_builtWindow;
  added.bytes += bytes;
  added.ms += ms;
  // An event of tick 1000 still counts at 61000 and leaves at 61001. The event just added has
  // distance 0, so the loop stops there at the latest.
  while (!m_servedEvents.empty() && Expired(now, m_servedEvents.front().tick)) {
    const ServedEvent& old = m_servedEvents.front();
    WindowSums& from = old.fromCache ? m_cacheWindow : m_builtWindow;
    // Unsigned subtraction takes back exactly what was added, even if the sum wrapped. It must
    // precede pop_front, which ends the life of old.
    from.bytes -= old.bytes;
    from.ms -= old.ms;
    m_servedEvents.pop_front();
  }
  // Both are published because a report of one kind can expire events of the other.
  Publish(m_cacheWindow, m_cacheWindowBytes, m_cacheWindowRate);
  Publish(m_builtWindow, m_builtWindowBytes, m_builtWindowRate);
}

void CThreadStatistics::AddSent(uint32_t now, uint32_t bytes, uint32_t ms) {
  Add(m_sentBytes, bytes);
  Add(m_sentMs, ms);
  m_sentEvents.push_back({now, bytes, ms});
  m_sentWindow.bytes += bytes;
  m_sentWindow.ms += ms;
  // Sent events age only here; a served report does not move this window.
  while (!m_sentEvents.empty() && Expired(now, m_sentEvents.front().tick)) {
    m_sentWindow.bytes -= m_sentEvents.front().bytes;
    m_sentWindow.ms -= m_sentEvents.front().ms;
    m_sentEvents.pop_front();
  }
  Publish(m_sentWindow, m_sentWindowBytes, m_sentWindowRate);
}

// Does not age the windows: a thread that stopped reporting keeps showing the window of its last
// report.
void CThreadStatistics::Read(uint32_t out[kStatisticsFigureCount]) const {
  const uint32_t cacheBytes = m_cacheBytes.load(kRelaxed);
  const uint32_t builtBytes = m_builtBytes.load(kRelaxed);
  const uint32_t sentBytes = m_sentBytes.load(kRelaxed);
  out[kCacheWindowBytes] = m_cacheWindowBytes.load(kRelaxed);
  out[kCacheTotalBytes] = cacheBytes;
  out[kCacheWindowRate] = m_cacheWindowRate.load(kRelaxed);
  out[kCacheTotalRate] = ByteRate(cacheBytes, m_cacheMs.load(kRelaxed));
  out[kBuiltWindowBytes] = m_builtWindowBytes.load(kRelaxed);
  out[kBuiltTotalBytes] = builtBytes;
  out[kBuiltWindowRate] = m_builtWindowRate.load(kRelaxed);
  out[kBuiltTotalRate] = ByteRate(builtBytes, m_builtMs.load(kRelaxed));
  out[kSentWindowBytes] = m_sentWindowBytes.load(kRelaxed);
  out[kSentTotalBytes] = sentBytes;
  out[kSentWindowRate] = m_sentWindowRate.load(kRelaxed);
  out[kSentTotalRate] = ByteRate(sentBytes, m_sentMs.load(kRelaxed));
}

}  // namespace nktiles
