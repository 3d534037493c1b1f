// Text conversions as every export makes them: one measuring call, one converting call into a
// buffer of the measured size, for ASCII and CJK texts of 32, 256 and 4096 characters; and the
// cached current-time text of log and debug lines.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "nkfcu/NkStringUtils.h"
#include "nkfcu/NkTimeUtils.h"

namespace {

// Prepares a text of an exact number of UTF-16 units, converts it in a loop through a null-buffer
// call and a real one, and counts units as items. The output buffers are allocated once, before
// the loop, for the worst case, so no allocation of the benchmark's own is timed. The GBK run also
// switches the ANSI code page and has to put it back.
std::u16string Text(size_t units, bool cjk) {
  std::u16string s;
  const std::u16string_view piece = cjk ? u"数据库瓦片模型" : u"tileset_";
  while (s.size() < units) s += piece;
  // The CJK piece has 7 units, so 32 is overshot to 35 and cut back. Its characters take one unit
  // each, so no surrogate pair is split.
  s.resize(units);
  return s;
}

void WideToUtf8(benchmark::State& state, bool cjk) {
  const std::u16string text = Text(static_cast<size_t>(state.range(0)), cjk);
  // One UTF-16 unit needs at most 3 UTF-8 bytes, and one more is kept for the NUL: 32 units give
  // 97.
  std::vector<char> buf(text.size() * 3 + 1);
  for (auto _ : state) {
    int need = NkStringUtils::Unicode2UTF8(text.c_str(), nullptr, 0);
    benchmark::DoNotOptimize(NkStringUtils::Unicode2UTF8(text.c_str(), buf.data(), need));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Utf8ToWide(benchmark::State& state, bool cjk) {
  const std::string text = NkStringUtils::ToUtf8(Text(static_cast<size_t>(state.range(0)), cjk));
  // A UTF-8 byte yields at most one UTF-16 unit, so the byte count is enough.
  std::vector<NkWChar> buf(text.size() + 1);
  for (auto _ : state) {
    int need = NkStringUtils::UTF82Unicode(text.c_str(), nullptr, 0);
    benchmark::DoNotOptimize(NkStringUtils::UTF82Unicode(text.c_str(), buf.data(), need));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void WideToGbk(benchmark::State& state) {
  // Unicode2Ansi takes no code page argument, so it is set beforehand; without the reset to 65001
  // below, later conversions would still run with 936.
  NkStringUtils::SetAnsiCodePage(936);
  const std::u16string text = Text(static_cast<size_t>(state.range(0)), true);
  std::vector<char> buf(text.size() * 2 + 1);
  for (auto _ : state) {
    int need = NkStringUtils::Unicode2Ansi(text.c_str(), nullptr, 0);
    benchmark::DoNotOptimize(NkStringUtils::Unicode2Ansi(text.c_str(), buf.data(), need));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  NkStringUtils::SetAnsiCodePage(65001);
}

void CurrentTimeText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(NkTimeUtils::GetCurFormatTime());
}

}  // namespace

BENCHMARK_CAPTURE(WideToUtf8, ascii, false)->Arg(32)->Arg(256)->Arg(4096);
BENCHMARK_CAPTURE(WideToUtf8, cjk, true)->Arg(32)->Arg(256)->Arg(4096);
BENCHMARK_CAPTURE(Utf8ToWide, ascii, false)->Arg(32)->Arg(256)->Arg(4096);
BENCHMARK_CAPTURE(Utf8ToWide, cjk, true)->Arg(32)->Arg(256)->Arg(4096);
BENCHMARK(WideToGbk)->Arg(32)->Arg(256)->Arg(4096);
BENCHMARK(CurrentTimeText);
