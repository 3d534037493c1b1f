// A JSON answer of 1000 members built with the frame's setters and written as UTF-8 text, as the
// list and query exports answer; and the same list as one array member.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "nkfcu/NkExports.h"
#include "nkfcu/NkJson.h"
#include "nkframe/JsonSetters.h"

namespace {
std::vector<std::u16string> Keys(int n) {
  std::vector<std::u16string> keys;
  for (int i = 0; i < n; ++i) {
    std::string k = "field_" + std::to_string(i);
    keys.emplace_back(k.begin(), k.end());
  }
  return keys;
}

void BM_AnswerOf1000Members(benchmark::State& state) {
  const auto keys = Keys(1000);
  for (auto _ : state) {
    CMyJsonObj answer;
    SetJsonInt(&answer, u"Error\\ErrorCode", 0, false, false);
    for (int i = 0; i < 1000; ++i)
      SetJsonString(&answer, keys[static_cast<size_t>(i)].c_str(), u"道路中心线 layer", false,
                    false);
    char* text = answer.CreateUTF8Json(true);
    benchmark::DoNotOptimize(text);
    nkFreeMem(text);
  }
}

void BM_AnswerWithArrayOf1000(benchmark::State& state) {
  std::vector<CMyJsonValue*> items;
  for (int i = 0; i < 1000; ++i) items.push_back(new CMyJsonValue(i * 7));
  for (auto _ : state) {
    CMyJsonObj answer;
    SetJsonInt(&answer, u"Error\\ErrorCode", 0, false, false);
    SetJsonArray(&answer, u"objs", items.data(), static_cast<int>(items.size()), false, false);
    char* text = answer.CreateUTF8Json(true);
    benchmark::DoNotOptimize(text);
    nkFreeMem(text);
  }
  for (auto* v : items) delete v;
}

BENCHMARK(BM_AnswerOf1000Members);
BENCHMARK(BM_AnswerWithArrayOf1000);
}  // namespace
