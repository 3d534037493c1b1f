// The conversion every export does for each text argument: measure, take a block of the size
// class (or the heap from 1024 bytes), convert, free; for texts of 32, 256 and 4096 characters.
#include <benchmark/benchmark.h>

#include <string>

#include "nkframe/TempStringBuffer.h"

namespace {
// Each run builds its source text once, then converts it in every iteration into a buffer object
// declared inside the loop, so taking and giving back the storage is part of the time. The
// wide-to-narrow runs first fill one wide buffer before the loop and reread it. Items are counted
// in source characters, not bytes, so the ASCII and CJK rates compare per character.
std::string AsciiText(int64_t n) {
  std::string s;
  for (int64_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}
// A length of 4096 gives 12288 bytes here against 4096 from AsciiText.
std::string CjkText(int64_t n) {  // n characters of 3 UTF-8 bytes
  std::string s;
  for (int64_t i = 0; i < n; ++i) s += "中";
  return s;
}

void BM_Utf8ToWideTemp(benchmark::State& state) {
  const std::string text = state.range(1) ? CjkText(state.range(0)) : AsciiText(state.range(0));
  for (auto _ : state) {
    TempWideBuffer pair;
    Utf8ToWideTemp(pair, text.c_str());
    benchmark::DoNotOptimize(pair.text());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_AnsiToWideTemp(benchmark::State& state) {
  const std::string text = AsciiText(state.range(0));
  for (auto _ : state) {
    TempWideBuffer pair;
    AnsiToWideTemp(pair, text.c_str());
    benchmark::DoNotOptimize(pair.text());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_WideToAnsiTemp(benchmark::State& state) {
  // Filled before the loop and read by each iteration, so it has to stay alive and unchanged until
  // the loop ends.
  TempWideBuffer wide;
  const std::string source = state.range(1) ? CjkText(state.range(0)) : AsciiText(state.range(0));
  Utf8ToWideTemp(wide, source.c_str());
  for (auto _ : state) {
    TempNarrowBuffer pair;
    WideToAnsiTemp(pair, wide.text());
    benchmark::DoNotOptimize(pair.text());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_WideToUtf8Temp(benchmark::State& state) {
  TempWideBuffer wide;
  const std::string source = AsciiText(state.range(0));
  Utf8ToWideTemp(wide, source.c_str());
  for (auto _ : state) {
    TempNarrowBuffer pair;
    WideToUtf8Temp(pair, wide.text());
    benchmark::DoNotOptimize(pair.text());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// {characters, 1 for CJK text}
BENCHMARK(BM_Utf8ToWideTemp)->ArgsProduct({{32, 256, 4096}, {0, 1}});
// Registers one argument only, so the body may read range(0) but not range(1).
BENCHMARK(BM_AnsiToWideTemp)->Arg(32)->Arg(256)->Arg(4096);
// ArgsProduct crosses the two lists into 3 x 2 = 6 runs.
BENCHMARK(BM_WideToAnsiTemp)->ArgsProduct({{32, 256, 4096}, {0, 1}});
BENCHMARK(BM_WideToUtf8Temp)->Arg(32)->Arg(256)->Arg(4096);
}  // namespace
