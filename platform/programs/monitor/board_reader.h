// Reading the log board that the library keeps in shared memory (layout in nkboard/BoardLayout.h):
// the live slots of a copy and the snapshot text the monitor writes. Used by NorkaMonitor and by
// the tests of the board.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "nkboard/BoardLayout.h"
#include "nkfcu/NkStringUtils.h"

namespace nkboard {
struct Slot {
  uint32_t index = 0;
  uint32_t id = 0;
  std::string text;  // ANSI bytes as stored, without the NUL
};

// The non-empty slots in ascending slot order. The writer works while the monitor reads, so read
// from a private copy; a text is never taken past its 508 bytes, NUL or not.
inline std::vector<Slot> LiveSlots(const uint8_t* board) {
  std::vector<Slot> out;
  for (uint32_t i = 0; i < kSlotCount; ++i) {
    const uint8_t* slot = SlotAt(board, i);
    const char* text = reinterpret_cast<const char*>(slot + 4);
    if (text[0] == 0) continue;
    const void* nul = std::memchr(text, 0, kTextBytes);
    size_t len = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : kTextBytes;
    out.push_back(Slot{i, ReadU32(slot), std::string(text, len)});
  }
  return out;
}

// One line per live slot: the id in decimal, a tab, the text decoded from the ANSI code page into
// UTF-8 with control characters shown as blanks (a text cannot break the one-line-per-slot form).
inline std::string SnapshotText(const std::vector<Slot>& slots) {
  std::string out;
  for (const Slot& s : slots) {
    std::u16string wide = NkStringUtils::FromAnsi(s.text);
    for (char16_t& c : wide)
      if (c < 0x20 || c == 0x7F) c = u' ';
    out += std::to_string(s.id);
    out += '\t';
    out += NkStringUtils::ToUtf8(wide);
    out += '\n';
  }
  return out;
}
}  // namespace nkboard
