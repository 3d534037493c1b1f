// BodyWriter.
#include <cassert>
#include <cstring>

#include "body_writer/BodyWriter.h"
#include "nkfcu/NkExports.h"

namespace nktiles {

// Allocates a body once at its full length and fills it front to back through a cursor that Bytes
// and Padded advance. Callers test Ok() before writing and must write exactly the announced
// length, or the asserts fire.
BodyWriter::BodyWriter(std::string_view kind, uint64_t length) : m_length(length) {
  if (length > kMaxBodyLength) {
    m_error = std::string(kind) + " body of " + std::to_string(length) + " bytes exceeds the " +
              std::to_string(kMaxBodyLength) + " that its u32 length field holds";
    return;
  }
  // A length of 0 still asks for one byte, because Ok() reads a null block as a refusal.
  m_begin = m_at = static_cast<uint8_t*>(NkAnswerAlloc(length > 0 ? length : 1));
}

BodyWriter::~BodyWriter() {
  if (m_begin != nullptr) nkFreeMem(m_begin);
}

void BodyWriter::Tag(std::string_view fourBytes) {
  assert(fourBytes.size() == 4);
  Bytes(fourBytes.data(), 4);
}

void BodyWriter::U32(uint64_t value) {
  assert(value <= 0xFFFFFFFFu);
  // Shifting gives little-endian order on any host: 28 becomes 1C 00 00 00.
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  Bytes(bytes, 4);
}

void BodyWriter::Bytes(const void* data, size_t size) {
  assert(m_begin != nullptr && static_cast<uint64_t>(m_at - m_begin) + size <= m_length);
  // An empty view may hold a null pointer, which memcpy must not get even for 0 bytes.
  if (size > 0) std::memcpy(m_at, data, size);
  m_at += size;
}

void BodyWriter::Padded(std::string_view text, uint64_t paddedLength) {
  assert(text.size() <= paddedLength);
  Bytes(text.data(), text.size());
  const size_t fill = static_cast<size_t>(paddedLength - text.size());
  assert(static_cast<uint64_t>(m_at - m_begin) + fill <= m_length);
  std::memset(m_at, ' ', fill);
  m_at += fill;
}

uint8_t* BodyWriter::Finish(uint32_t* outLength) {
  assert(m_begin != nullptr && static_cast<uint64_t>(m_at - m_begin) == m_length);
  *outLength = static_cast<uint32_t>(m_length);
  m_at = nullptr;
  uint8_t* out = m_begin;
  // Without this the destructor would free the block the caller now owns.
  m_begin = nullptr;
  return out;
}

}  // namespace nktiles
