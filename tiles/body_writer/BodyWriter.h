// The little-endian writer of the tile bodies (glb, b3dm, i3dm). Every length in their headers
// is a u32, so a body is sized in 64 bits before anything is written and refused, with its size,
// when it would not fit: a wrapped length would make every reader see a different, shorter body.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nktiles {

inline constexpr uint64_t kMaxBodyLength = 0xFFFFFFFFu;  // what a u32 length field holds

// n rounded up to a multiple of 4, the chunk alignment of all three formats.
constexpr uint64_t PaddedTo4(uint64_t n) {
  return (n + 3) & ~uint64_t{3};
}

class BodyWriter {
 public:
  // A new NkAnswerAlloc block of length bytes for a body of that kind ("b3dm"), or none when
  // length is above kMaxBodyLength; then Ok() is false and Error() names the kind and the sizes.
  BodyWriter(std::string_view kind, uint64_t length);
  ~BodyWriter();  // frees a block that Finish did not hand on
  BodyWriter(const BodyWriter&) = delete;
  BodyWriter& operator=(const BodyWriter&) = delete;

  bool Ok() const { return m_begin != nullptr; }
  const std::string& Error() const { return m_error; }

  // The parts in order; together they fill the block exactly. Every u32 written is a code or a
  // part of the checked length, so it fits.
  void Tag(std::string_view fourBytes);
  void U32(uint64_t value);
  void Bytes(const void* data, size_t size);
  // text, then spaces up to paddedLength bytes.
  void Padded(std::string_view text, uint64_t paddedLength);

  // The body for the caller (nkFreeMem); *outLength its length.
  uint8_t* Finish(uint32_t* outLength);

 private:
  uint8_t* m_begin = nullptr;
  uint8_t* m_at = nullptr;
  uint64_t m_length = 0;
  std::string m_error;
};

}  // namespace nktiles
