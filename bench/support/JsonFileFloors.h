// The floor of the workspace writers that change one JSON document: reading the document and
// saving it back (the save is atomic), with nothing changed in between.
#pragma once
#include <benchmark/benchmark.h>

#include <string>

#include "nkfcu/NkJsonUtils.h"

namespace nkbench {

inline void ReadAndSaveJson(benchmark::State& state, const std::u16string& path) {
  for (auto _ : state) {
    CMyJsonObj doc;
    NkJsonUtils::ReadJsonFile(path.c_str(), doc);
    NkJsonUtils::SaveJsonFile(path.c_str(), doc);
  }
}

}  // namespace nkbench
