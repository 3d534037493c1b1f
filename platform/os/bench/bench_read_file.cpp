// A cached tile body read: one 100 KB file into the malloc'd buffer that goes to the host.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "nkos/NkOsFile.h"

namespace {
void BM_ReadWholeFile100K(benchmark::State& state) {
  const std::string path = "/tmp/nkos-bench-" + std::to_string(getpid()) + ".b3dm";
  const std::string body(100 * 1024, 'b');
  if (!nkos::WriteFileAtomic(path, body.data(), body.size(), false)) {
    state.SkipWithError("cannot write the file");
    return;
  }
  for (auto _ : state) {
    nkos::Buffer b;
    benchmark::DoNotOptimize(nkos::ReadWholeFile(path, b, 1u << 20));
    benchmark::DoNotOptimize(b.data);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
  nkos::DeleteFile(path);
}
BENCHMARK(BM_ReadWholeFile100K);
}  // namespace
