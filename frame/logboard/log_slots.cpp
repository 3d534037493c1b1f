// The slot rules of the log board: ids taken in turn (a ring of the last 1024 texts), texts cut
// to whole characters, removal only of the text an id wrote.
#include <cstring>

#include "nkfcu/NkStringUtils.h"
#include "nkframe/LogBoard.h"

namespace nkframe {
namespace {
constexpr uint32_t kSlotMask = 0x3FF;
constexpr size_t kHeaderBytes = 12;
constexpr size_t kSlotBytes = 512;
constexpr size_t kTextBytes = 508;
// A long text keeps whole characters while fewer than 506 bytes are taken; never past 507, so
// the slot's last byte stays the NUL.
constexpr size_t kCutSoft = 506;
constexpr size_t kCutHard = 507;

void PutU32(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, sizeof v);
}
uint32_t GetU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
}  // namespace

LogSlots::LogSlots(uint8_t* board) : m_board(board) {
  std::memset(m_board, 0, kLogBoardBytes);
  PutU32(m_board, 1);
  PutU32(m_board + 4, 1024);
  PutU32(m_board + 8, static_cast<uint32_t>(kSlotBytes));
}

uint8_t* LogSlots::SlotText(uint32_t id) const {
  return m_board + kHeaderBytes + size_t{id & kSlotMask} * kSlotBytes + 4;
}

uint32_t LogSlots::Add(const char* text) {
  if (text == nullptr) return 0;
  const size_t length = std::strlen(text);
  std::lock_guard lock(m_mutex);
  const uint32_t id = m_nextId;
  uint8_t* slotText = SlotText(id);
  PutU32(slotText - 4, id);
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
  if (GetU32(slotText - 4) == id) slotText[0] = 0;
}

void LogSlots::RemoveAll() {
  std::lock_guard lock(m_mutex);
  for (uint32_t i = 0; i <= kSlotMask; ++i) SlotText(i)[0] = 0;
}
}  // namespace nkframe
