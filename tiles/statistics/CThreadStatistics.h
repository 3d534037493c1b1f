// One host thread's throughput record: running totals since registration and the figures of the
// last 60 seconds, for tiles served from the disk cache, tiles built, and data the host sent on.
// Only the owner thread reports into a record; any thread may read it at the same time, so every
// figure that a reader sees is a relaxed atomic.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>

#include "nktiles/Statistics.h"

namespace nktiles {

// Bytes per second, truncated toward zero; 0 ms answers 0. Clamped to the u32 range, since a
// large total in a few milliseconds would otherwise not fit the answer.
uint32_t ByteRate(uint32_t bytes, uint32_t ms);

class CThreadStatistics {
 public:
  static constexpr uint32_t kWindowMs = 60000;

  // Owner thread only. `now` is the tick count of the report.
  void AddServed(uint32_t now, uint32_t bytes, uint32_t ms, bool fromCache);
  void AddSent(uint32_t now, uint32_t bytes, uint32_t ms);

  // Any thread: the window figures as stored, the totals, and the total rates computed now.
  void Read(uint32_t out[kStatisticsFigureCount]) const;

 private:
  struct ServedEvent {
    uint32_t tick, bytes, ms;
    bool fromCache;
  };
  struct SentEvent {
    uint32_t tick, bytes, ms;
  };
  // Sums over the events still in a window; they wrap like the u32 sums they stand for.
  struct WindowSums {
    uint32_t bytes = 0, ms = 0;
  };

  static bool Expired(uint32_t now, uint32_t tick) {
    // Unsigned distance: right across the 32-bit wrap and in the first minute of the tick count.
    return static_cast<uint32_t>(now - tick) > kWindowMs;
  }
  static void Publish(const WindowSums& sums, std::atomic<uint32_t>& windowBytes,
                      std::atomic<uint32_t>& windowRate);

  std::deque<ServedEvent> m_servedEvents;
  std::deque<SentEvent> m_sentEvents;
  WindowSums m_cacheWindow, m_builtWindow, m_sentWindow;

  std::atomic<uint32_t> m_cacheBytes{0}, m_cacheMs{0};
  std::atomic<uint32_t> m_builtBytes{0}, m_builtMs{0};
  std::atomic<uint32_t> m_sentBytes{0}, m_sentMs{0};
  std::atomic<uint32_t> m_cacheWindowBytes{0}, m_cacheWindowRate{0};
  std::atomic<uint32_t> m_builtWindowBytes{0}, m_builtWindowRate{0};
  std::atomic<uint32_t> m_sentWindowBytes{0}, m_sentWindowRate{0};
};

}  // namespace nktiles
