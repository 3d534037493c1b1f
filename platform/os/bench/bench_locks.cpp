// The tile cache's lookup gate (shared lock and unlock, alone and with 8 threads, where only the
// first and last reader of the process touch the lock file) and a named lock's acquire/release,
// alone and with a holder opened per call.
#include <benchmark/benchmark.h>

#include "nkos/NkOs.h"
#include "nkos/NkOsLock.h"

namespace {
void BM_RwGateShared(benchmark::State& state) {
  auto& gate = nkos::RwGate::Get(u"NkBenchGate");
  for (auto _ : state) {
    const bool held = gate.LockShared(10000);
    benchmark::DoNotOptimize(held);
    if (held) gate.UnlockShared();
  }
}
BENCHMARK(BM_RwGateShared)->Threads(1)->Threads(8)->UseRealTime();

void BM_NamedLockAcquireRelease(benchmark::State& state) {
  auto lock = nkos::NamedLock::Open(u"NkBenchNamedLock");
  if (!lock) {
    state.SkipWithError("cannot open the lock");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(lock->Acquire(nkos::kInfinite));
    lock->Release();
  }
}
BENCHMARK(BM_NamedLockAcquireRelease);

// What a store call pays: a holder of its own for one acquire and release.
void BM_NamedLockHolderPerCall(benchmark::State& state) {
  for (auto _ : state) {
    auto lock = nkos::NamedLock::Open(u"NkBenchNamedLock");
    if (!lock || !lock->Acquire(nkos::kInfinite)) {
      state.SkipWithError("cannot take the lock");
      return;
    }
  }
}
BENCHMARK(BM_NamedLockHolderPerCall)->Threads(1)->Threads(8)->UseRealTime();
}  // namespace
