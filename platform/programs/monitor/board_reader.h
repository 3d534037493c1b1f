// Reading the log board that the library keeps in shared memory: its layout, a header check, the
// live slots of a copy and the snapshot text the monitor writes. Used by NorkaMonitor and by the
// tests of the board. Layout: u32 version (1), u32 slot count (1024), u32 slot size (512), then
// 1024 slots, each a u32 id and 508 bytes of NUL-terminated ANSI text; a slot whose first text
// byte is 0 is empty. Numbers are in host byte order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "nkfcu/NkStringUtils.h"

namespace nkboard {
constexpr uint32_t kVersion = 1;
constexpr uint32_t kSlotCount = 1024;
constexpr uint32_t kSlotSize = 512;
constexpr size_t kHeaderBytes = 12;
constexpr size_t kTextBytes = kSlotSize - 4;
constexpr size_t kBoardBytes = kHeaderBytes + size_t{kSlotCount} * kSlotSize;  // 524300

inline uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline const uint8_t* SlotAt(const uint8_t* board, uint32_t index) {
  return board + kHeaderBytes + size_t{index} * kSlotSize;
}

// True when the block is large enough and its header names this layout.
inline bool HeaderValid(const uint8_t* board, size_t size) {
  return board != nullptr && size >= kBoardBytes && ReadU32(board) == kVersion &&
         ReadU32(board + 4) == kSlotCount && ReadU32(board + 8) == kSlotSize;
}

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
