// The layout of the log board, the one block of shared memory that the library writes and
// NorkaMonitor reads: u32 version (1), u32 slot count (1024), u32 slot size (512), then 1024 slots,
// each a u32 id and 508 bytes of NUL-terminated ANSI text; id n writes slot n & 0x3FF, and a slot
// whose first text byte is 0 is empty. Numbers are in host byte order: both sides run on one
// machine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace nkboard {
constexpr uint32_t kVersion = 1;
constexpr uint32_t kSlotCount = 1024;
constexpr uint32_t kSlotMask = kSlotCount - 1;
constexpr uint32_t kSlotSize = 512;
constexpr size_t kHeaderBytes = 12;
constexpr size_t kIdBytes = 4;
constexpr size_t kTextBytes = kSlotSize - kIdBytes;
constexpr size_t kBoardBytes = kHeaderBytes + size_t{kSlotCount} * kSlotSize;  // 524300
static_assert((kSlotCount & kSlotMask) == 0, "the slot of an id is taken by a mask");

inline uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void WriteU32(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, sizeof v);
}

inline const uint8_t* SlotAt(const uint8_t* board, uint32_t index) {
  return board + kHeaderBytes + size_t{index} * kSlotSize;
}

inline uint8_t* SlotOfId(uint8_t* board, uint32_t id) {
  return board + kHeaderBytes + size_t{id & kSlotMask} * kSlotSize;
}

// Zero-fills a block of kBoardBytes and writes the header.
inline void WriteHeader(uint8_t* board) {
  std::memset(board, 0, kBoardBytes);
  WriteU32(board, kVersion);
  WriteU32(board + 4, kSlotCount);
  WriteU32(board + 8, kSlotSize);
}

// True when the block is large enough and its header names this layout.
inline bool HeaderValid(const uint8_t* board, size_t size) {
  return board != nullptr && size >= kBoardBytes && ReadU32(board) == kVersion &&
         ReadU32(board + 4) == kSlotCount && ReadU32(board + 8) == kSlotSize;
}
}  // namespace nkboard
