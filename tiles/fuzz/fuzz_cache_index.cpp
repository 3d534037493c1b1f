// libFuzzer target of the "cache.dat" reader: any bytes are refused or accepted without a read
// past the end, and an accepted index writes back to bytes that read as the same index.
#include <cstddef>
#include <cstdint>

#include "cache/TileCacheIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nktiles::TileCacheIndex index;
  if (!nktiles::ReadCacheIndex({data, size}, index)) return 0;
  const std::vector<uint8_t> again = nktiles::WriteCacheIndex(index);
  nktiles::TileCacheIndex reread;
  if (!nktiles::ReadCacheIndex({again.data(), again.size()}, reread) || reread != index)
    __builtin_trap();
  return 0;
}
