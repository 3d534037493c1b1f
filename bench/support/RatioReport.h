// Ratios of benchmarks measured in one run: a console reporter that keeps each run's time, and
// the lines that print each ratio against its target.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace nkbench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

struct Ratio {
  const char* measured;
  const char* floor;
  double target;  // at most
};

// One line per ratio whose two benchmarks ran (a filter may have left one out).
inline void PrintRatios(const RatioReporter& reporter, const std::vector<Ratio>& ratios) {
  for (const Ratio& r : ratios) {
    const auto a = reporter.times.find(r.measured);
    const auto b = reporter.times.find(r.floor);
    if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) continue;
    std::printf("ratio %s / %s: %.2f (target at most %.2f)\n", r.measured, r.floor,
                a->second / b->second, r.target);
  }
}

}  // namespace nkbench
