// The binary layouts of a tile body's glTF, all integers little-endian u32:
//   glTF 2.0: "glTF", 2, 28 + J + B, J, "JSON", JSON text (space-padded to J), B, "BIN\0", binary
//   glTF 1.0 with KHR_binary_glTF: "glTF", 1, 20 + J + B, J, 0 (JSON), JSON text, binary
// J is the UTF-8 length of the JSON text rounded up to a multiple of 4 with spaces; B is the
// binary as it comes. ReadGlb is our own reader of both layouts (tests and tools).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "body_writer/BodyWriter.h"

namespace nktiles {

constexpr uint32_t kGlbMagic = 0x46546C67;      // "glTF"
constexpr uint32_t kGlbJsonChunk = 0x4E4F534A;  // "JSON"
constexpr uint32_t kGlbBinChunk = 0x004E4942;   // "BIN\0"

// A new NkAnswerAlloc buffer in the layout of version (2 or 1); *outLen its length. NULL with
// the reason in error when the body would not fit its u32 length.
uint8_t* PackGlb(int version, std::string_view json, const uint8_t* binary, uint32_t binaryLength,
                 uint32_t* outLen, std::string& error);

struct GlbParts {
  int version = 0;
  std::string_view json;  // as stored, padding included
  const uint8_t* binary = nullptr;
  uint32_t binaryLength = 0;
};
// False with a reason naming the numbers for anything but a whole, well-formed body.
bool ReadGlb(const uint8_t* data, size_t size, GlbParts& out, std::string& error);

}  // namespace nktiles
