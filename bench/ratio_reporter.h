#pragma once

// A console reporter that keeps each benchmark's time per iteration (the
// median when the run repeats, so --benchmark_repetitions gives steadier
// ratios) and prints the ratios asked for after the table: every ratio comes
// from the same run. The time is the CPU time of the benchmark's thread, which
// a loaded machine disturbs least, unless the benchmark is timed by the wall
// clock (real or manual time: pooled work, or timings taken by the
// benchmark itself).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace brenvallis::bench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) {
                continue;
            }
            const std::string name = r.run_name.str();
            const bool wallClock = name.find("/real_time") != std::string::npos ||
                                   name.find("/manual_time") != std::string::npos;
            const double t = wallClock ? r.GetAdjustedRealTime() : r.GetAdjustedCPUTime();
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") {
                    times_[name] = t;
                    medians_[name] = true;
                }
            } else if (!medians_[name]) {
                times_[name] = t;
            }
        }
    }

    // Time per iteration of `name` in its benchmark's unit (compare only
    // benchmarks of one unit), or a negative value when it did not run.
    double time(const std::string& name) const {
        const auto it = times_.find(name);
        return it == times_.end() ? -1.0 : it->second;
    }

    // Prints time(name) / time(base): how many times longer `name` takes.
    void printTimeRatio(const std::string& name, const std::string& base) const {
        const double a = time(name), b = time(base);
        if (a > 0.0 && b > 0.0) {
            std::printf("  %-44s / %-36s %8.3f\n", name.c_str(), base.c_str(), a / b);
        }
    }

    // Prints time(base) / time(name): the throughput of `name` as a share of
    // the baseline's (1.0 = as fast).
    void printShare(const std::string& name, const std::string& base) const {
        const double a = time(name), b = time(base);
        if (a > 0.0 && b > 0.0) {
            std::printf("  %-44s / %-36s %8.3f\n", name.c_str(), base.c_str(), b / a);
        }
    }

  private:
    std::map<std::string, double> times_;
    std::map<std::string, bool> medians_;
};

// Runs the registered benchmarks through `reporter`, then `after(reporter)`.
template <class After>
int runWithRatios(int argc, char** argv, After&& after) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::forward<After>(after)(reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace brenvallis::bench
