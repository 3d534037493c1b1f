// Ratios of benchmarks measured in one run: a console reporter that keeps each run's time and
// rate, and the lines that print each ratio against its target.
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
    for (const Run& run : runs) {
      // With repetitions the median stands for the benchmark, not its last repetition: on a
      // shared machine one preempted repetition moves the mean by more than the work differs.
      std::string name = run.benchmark_name();
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name != "median") continue;
        name = run.run_name.str();
      }
      times[name] = run.GetAdjustedRealTime();
      cpuTimes[name] = run.GetAdjustedCPUTime();
      const auto rate = run.counters.find("items_per_second");
      if (rate != run.counters.end()) rates[name] = rate->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
  std::map<std::string, double> cpuTimes;  // of this process, for machines shared with others
  std::map<std::string, double> rates;     // items per second, of the runs that count items
};

enum class Bound { AtMost, AtLeast };
enum class Of { Time, Rate, CpuTime };

struct Ratio {
  const char* measured;  // benchmark names as the reporter shows them
  const char* floor;
  double target;               // 0: shown without a target
  const char* what = nullptr;  // the line's label; "measured / floor" when null
  Bound bound = Bound::AtMost;
  Of of = Of::Time;  // Rate divides the items per second of the two runs, CpuTime their CPU times
};

// One line per ratio whose two benchmarks ran (a filter may have left one out).
inline void PrintRatios(const RatioReporter& reporter, const std::vector<Ratio>& ratios) {
  for (const Ratio& r : ratios) {
    const auto& values = r.of == Of::Time   ? reporter.times
                         : r.of == Of::Rate ? reporter.rates
                                            : reporter.cpuTimes;
    const auto a = values.find(r.measured);
    const auto b = values.find(r.floor);
    if (a == values.end() || b == values.end() || b->second <= 0) continue;
    const std::string what = r.what ? r.what : std::string(r.measured) + " / " + r.floor;
    std::printf("ratio %s: %.3f", what.c_str(), a->second / b->second);
    if (r.target > 0)
      std::printf(" (target at %s %.2f)", r.bound == Bound::AtMost ? "most" : "least", r.target);
    std::printf("\n");
  }
}

}  // namespace nkbench
