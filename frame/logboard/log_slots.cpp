// The slot rules of the log board: ids taken in turn (a ring of the last 1024 texts), texts cut
// to whole characters, removal only of the text an id wrote.
#include <cstring>

#include "nkfcu/NkStringUtils.h"
#include "nkframe/LogBoard.h"

namespace nkframe {
namespace {
using nkboard::kIdBytes;
using nkboard::kTextBytes;
// A long text keeps whole characters while fewer than 506 bytes are taken; never past 507, so
// the slot's last byte stays the NUL.
constexpr size_t kCutSoft = 506;
constexpr size_t kCutHard = 507;
static_assert(kCutHard < kTextBytes, "the slot's last byte stays the NUL");
}  // namespace

LogSlots::LogSlots(uint8_t* board) : m_board(board) {
  nkboard::WriteHeader(m_board);
}

uint8_t* LogSlots::SlotText(uint32_t id) const {
  return nkboard::SlotOfId(m_board, id) + kIdBytes;
}

uint32_t LogSlots::Add(const char* text) {
  if (text == nullptr) return 0;
  const size_t length = std::strlen(text);
  std::lock_guard lock(m_mutex);
  const uint32_t id = m_nextId;
  uint8_t* slotText = SlotText(id);
  nkboard::WriteU32(slotText - kIdBytes, id);
  if (length < kTextBytes) {
    std::memcpy(slotText, text, length + 1);
  } else {
    std::memset(slotText, 0, kTextBytes);
    std::memcpy(slotText, text, NkStringUtils::AnsiCutLength(text, kCutSoft, kCutHard));
  }
  m_nextId = id + 1;  // wraps at 32 bits
  return id;
}

void LogSlots::Remove(uint32_t id) {
  std::lock_guard lock(m_mutex);
  uint8_t* slotText = SlotText(id);
  if (nkboard::ReadU32(slotText - kIdBytes) == id) slotText[0] = 0;
}

void LogSlots::RemoveAll() {
  std::lock_guard lock(m_mutex);
  for (uint32_t i = 0; i < nkboard::kSlotCount; ++i) SlotText(i)[0] = 0;
}
}  // namespace nkframe
