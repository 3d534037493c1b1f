// Self-checking bodies for the tile cache tests: a body names the key and the generation it was
// made for and carries a pattern derived from them, so a reader can tell a whole body of the
// right item from a cut, mixed or foreign one.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cache/TileCacheKey.h"

namespace nktiles::testing {

struct BodyHeader {
  uint32_t magic, generation, sotId, geoClassId, tileId, flags, payload;
};
constexpr uint32_t kBodyMagic = 0x4254494Eu;

inline uint8_t PatternByte(const BodyHeader& h, uint32_t i) {
  return static_cast<uint8_t>(h.generation * 131u + h.tileId * 17u + h.flags + i * 7u);
}

inline std::vector<uint8_t> MakeBody(const TileCacheKey& key, uint32_t generation,
                                     uint32_t payload) {
  const BodyHeader h{kBodyMagic, generation, key.sotId, key.geoClassId,
                     key.tileId, key.flags,  payload};
  std::vector<uint8_t> body(sizeof h + payload);
  std::memcpy(body.data(), &h, sizeof h);
  for (uint32_t i = 0; i < payload; ++i) body[sizeof h + i] = PatternByte(h, i);
  return body;
}

// Empty when the body is whole and made for this key; else what is wrong with it. The generation
// it was made for goes to *generation.
inline std::string CheckBody(const uint8_t* data, size_t size, const TileCacheKey& key,
                             uint32_t* generation = nullptr) {
  BodyHeader h;
  if (size < sizeof h) return "shorter than a header: " + std::to_string(size);
  std::memcpy(&h, data, sizeof h);
  if (h.magic != kBodyMagic) return "no body header";
  if (h.sotId != key.sotId || h.geoClassId != key.geoClassId || h.tileId != key.tileId ||
      h.flags != key.flags)
    return "body of another item";
  if (size != sizeof h + h.payload)
    return "size " + std::to_string(size) + ", header says " + std::to_string(sizeof h + h.payload);
  for (uint32_t i = 0; i < h.payload; ++i)
    if (data[sizeof h + i] != PatternByte(h, i)) return "wrong byte at " + std::to_string(i);
  if (generation) *generation = h.generation;
  return {};
}

}  // namespace nktiles::testing
