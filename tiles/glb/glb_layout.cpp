// Packing and reading the two glb layouts.
#include <cstring>

#include "glb/GlbLayout.h"

namespace nktiles {
namespace {

// Writes and reads glb bodies with one shared field order. PackGlb works out the full length
// first, gives it to a BodyWriter and then appends header, JSON and binary in sequence. ReadGlb
// checks each length against the data size before it points at the bytes behind it. The parts it
// returns borrow the caller's buffer, which must outlive them.
uint32_t Get(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

bool Fail(std::string& error, std::string text) {
  error = std::move(text);
  return false;
}

}  // namespace

uint8_t* PackGlb(int version, std::string_view json, const uint8_t* binary, uint32_t binaryLength,
                 uint32_t* outLen, std::string& error) {
  const uint64_t j = PaddedTo4(json.size());
  // Version 2 needs eight bytes more, for the length and type of the binary chunk. With 10 bytes
  // of JSON and 8 of binary, j is 12 and the body takes 48 bytes, or 40 in version 1.
  const uint64_t header = version == 2 ? 28 : 20;
  BodyWriter body("glb", header + j + binaryLength);
  if (!body.Ok()) {
    error = body.Error();
    return nullptr;
  }
  body.U32(kGlbMagic);
  body.U32(version == 2 ? 2 : 1);
  body.U32(header + j + binaryLength);
  body.U32(j);
  body.U32(version == 2 ? kGlbJsonChunk : 0);
  body.Padded(json, j);
  if (version == 2) {
    body.U32(binaryLength);
    body.U32(kGlbBinChunk);
  }
  body.Bytes(binary, binaryLength);
  return body.Finish(outLen);
}

bool ReadGlb(const uint8_t* data, size_t size, GlbParts& out, std::string& error) {
  out = GlbParts();
  // Covers the five words read below without a further size test.
  if (size < 20) return Fail(error, "glb of " + std::to_string(size) + " bytes has no header");
  if (Get(data) != kGlbMagic) return Fail(error, "no glTF magic");
  const uint32_t version = Get(data + 4);
  if (version != 1 && version != 2)
    return Fail(error, "glb version " + std::to_string(version) + " unknown");
  const uint32_t total = Get(data + 8);
  if (total != size)
    return Fail(error,
                "glb length " + std::to_string(total) + ", data size " + std::to_string(size));
  const uint32_t j = Get(data + 12);
  constexpr uint32_t header = 20;  // both layouts: the JSON starts after five words
  if (version == 2 && Get(data + 16) != kGlbJsonChunk) return Fail(error, "first chunk not JSON");
  if (version == 1 && Get(data + 16) != 0) return Fail(error, "content format not JSON");
  // Added in 64 bits: a j of 4294967295 plus 20 would wrap to 19 and pass.
  if (uint64_t{header} + j > size)
    return Fail(error, "glb JSON chunk ends at " + std::to_string(uint64_t{header} + j) +
                           ", data size " + std::to_string(size));
  // out counts only when true is returned, as a later failure leaves these two fields filled.
  out.version = static_cast<int>(version);
  out.json = std::string_view(reinterpret_cast<const char*>(data + header), j);
  const size_t after = header + j;
  // Version 1 stores no binary length, so the rest of the data, possibly nothing, is the binary.
  if (version == 1) {
    out.binary = data + after;
    out.binaryLength = static_cast<uint32_t>(size - after);
    return true;
  }
  if (j % 4 != 0) return Fail(error, "glb JSON chunk length " + std::to_string(j) + " not padded");
  if (after == size) return true;  // no binary chunk
  // The subtraction cannot wrap, because after was checked to be at most size.
  if (size - after < 8)
    return Fail(error, "glb binary chunk header cut at " + std::to_string(size));
  const uint32_t b = Get(data + after);
  if (Get(data + after + 4) != kGlbBinChunk) return Fail(error, "second chunk not BIN");
  // The chunk must end exactly at the data's end, so a third chunk is refused too.
  if (after + 8 + uint64_t{b} != size)
    return Fail(error, "glb binary chunk ends at " + std::to_string(after + 8 + uint64_t{b}) +
                           ", data size " + std::to_string(size));
  out.binary = data + after + 8;
  out.binaryLength = b;
  return true;
}

}  // namespace nktiles
