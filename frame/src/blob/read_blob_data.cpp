// Chunked reading of a blob into one answer buffer.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkRef.h"
#include "nkframe/ErrorOut.h"
#include "nkframe/ReadBlobData.h"

namespace nkframe {
namespace {

// Chunks come from the answer allocator, so a blob that fits one chunk is answered as it is.
struct Chunks {
  std::vector<uint8_t*> full;  // each exactly kBlobChunkBytes
  uint8_t* last = nullptr;
  int lastBytes = 0;
  ~Chunks() {
    for (uint8_t* c : full) nkFreeMem(c);
    nkFreeMem(last);
  }
};

uint8_t* NewChunk() {
  return static_cast<uint8_t*>(NkAnswerAlloc(kBlobChunkBytes));
}

}  // namespace

uint8_t* ReadBlobData(CNkBlob* blobTaken, uint32_t* outLen, NkErrorHandle* outError) {
  CNkRef<CNkBlob> held(blobTaken);
  CNkBlob* blob = held.get();
  if (outLen != nullptr) *outLen = 0;
  if (!blob) return nullptr;
  Chunks chunks;
  chunks.last = NewChunk();
  for (;;) {
    int got = blob->GetData(chunks.last + chunks.lastBytes, kBlobChunkBytes - chunks.lastBytes);
    if (got == 0) break;
    if (got < 0 || got > kBlobChunkBytes - chunks.lastBytes) {
      nkframe::StoreObjectError(outError, blob);
      return nullptr;
    }
    chunks.lastBytes += got;
    if (chunks.lastBytes == kBlobChunkBytes) {
      chunks.full.push_back(chunks.last);
      chunks.last = nullptr;  // owned by `full` now, also should the next allocation throw
      chunks.last = NewChunk();
      chunks.lastBytes = 0;
    }
  }
  const size_t total = chunks.full.size() * kBlobChunkBytes + static_cast<size_t>(chunks.lastBytes);
  if (total == 0) {
    // The core marks a blob without a byte as empty data.
    nkframe::StoreObjectError(outError, blob);
    return nullptr;
  }
  if (total > UINT32_MAX) {
    if (outError != nullptr)
      nkframe::StoreNewError(outError, 5, ("数据过大：" + std::to_string(total) + " 字节").c_str());
    return nullptr;
  }
  uint8_t* answer = nullptr;
  if (chunks.full.empty()) {
    answer = chunks.last;
    chunks.last = nullptr;
  } else if (chunks.full.size() == 1 && chunks.lastBytes == 0) {
    answer = chunks.full[0];
    chunks.full.clear();
  } else {
    answer = static_cast<uint8_t*>(NkAnswerAlloc(total));
    size_t at = 0;
    for (uint8_t* c : chunks.full) {
      std::memcpy(answer + at, c, kBlobChunkBytes);
      at += kBlobChunkBytes;
    }
    if (chunks.lastBytes > 0) std::memcpy(answer + at, chunks.last, chunks.lastBytes);
  }
  if (outLen != nullptr) *outLen = static_cast<uint32_t>(total);
  return answer;
}

}  // namespace nkframe
