// The log board: 1024 text slots in named shared memory that the host writes and the monitor
// program shows, with a heartbeat so that the monitor can tell the host is alive. The board
// starts on first use (shared memory, heartbeat, monitor) and lives until the process ends.
// Its layout, shared with NorkaMonitor, is in nkboard/BoardLayout.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "nkboard/BoardLayout.h"

namespace nkframe {
constexpr size_t kLogBoardBytes = nkboard::kBoardBytes;
constexpr uint32_t kLogHeartbeatMs = 10000;

// The slot rules over one board block of kLogBoardBytes; the process board is one of these.
// Thread-safe: slot writes are serialised, readers in other processes read without a lock.
class LogSlots {
 public:
  // Zero-fills the block and writes the header.
  explicit LogSlots(uint8_t* board);
  LogSlots(const LogSlots&) = delete;
  LogSlots& operator=(const LogSlots&) = delete;

  // Writes text into the slot of the next id and answers that id; NULL writes nothing and
  // answers 0. A text of 508 bytes or more is cut to whole characters of the ANSI code page.
  uint32_t Add(const char* text);
  // Empties the slot of id when it still holds that id.
  void Remove(uint32_t id);
  // Empties every slot; the ids stay.
  void RemoveAll();
  // Runs fn under the lock of the slot writes.
  template <class Fn>
  void Locked(Fn&& fn) {
    std::lock_guard lock(m_mutex);
    fn();
  }

 private:
  uint8_t* SlotText(uint32_t id) const;
  std::mutex m_mutex;
  uint8_t* m_board;
  uint32_t m_nextId = 0;
};

// The process board, started on first call of any of these.
// "<board name>,<heartbeat name>" in a 64-byte buffer freed with nkFreeMem.
char* GetLogParam();
uint32_t AddLog(const char* text);
void RemoveLog(uint32_t id);
void RemoveAllLog();
}  // namespace nkframe
