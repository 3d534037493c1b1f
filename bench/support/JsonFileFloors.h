// The floors of the workspace calls over one JSON document: reading it whole (the readers), and
// reading it and saving it back atomically with nothing changed (the writers).
#pragma once
#include <benchmark/benchmark.h>

#include <string>

#include "nkfcu/NkJsonUtils.h"

namespace nkbench {

inline void ReadJson(benchmark::State& state, const std::u16string& path) {
  for (auto _ : state) {
    CMyJsonObj doc;
    NkJsonUtils::ReadJsonFile(path.c_str(), doc);
    benchmark::DoNotOptimize(doc.ValueCount());
  }
}

inline void ReadAndSaveJson(benchmark::State& state, const std::u16string& path) {
  for (auto _ : state) {
    CMyJsonObj doc;
    NkJsonUtils::ReadJsonFile(path.c_str(), doc);
    NkJsonUtils::SaveJsonFile(path.c_str(), doc);
  }
}

}  // namespace nkbench
