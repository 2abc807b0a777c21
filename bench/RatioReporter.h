// RatioReporter: the console report, and after the last benchmark one line per pair of
// benchmarks that were asked to be compared: "ratio NAME / REFERENCE = X (cpu Y)" of their
// real and CPU time per iteration (on a busy machine the CPU figure is the steadier), so a
// benchmark and its reference tool measured in the same run are compared in the same output.
// A pair whose benchmarks did not both run (a filter, an error) prints nothing. The table has
// no colour codes, so that every ratio line begins with "ratio" and a filter on it finds all.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace VxBench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void compare(std::string name, std::string reference) {
        pairs_.emplace_back(std::move(name), std::move(reference));
    }

    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration && run.iterations > 0)
                times_[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(reports);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, reference] : pairs_) {
            auto a = times_.find(name), b = times_.find(reference);
            if (a == times_.end() || b == times_.end() || b->second.first <= 0 || b->second.second <= 0) continue;
            std::printf("ratio %s / %s = %.2f (cpu %.2f)\n", name.c_str(), reference.c_str(),
                        a->second.first / b->second.first, a->second.second / b->second.second);
        }
        std::fflush(stdout);
    }

private:
    std::vector<std::pair<std::string, std::string>> pairs_;
    // Real and CPU time per iteration, by benchmark.
    std::map<std::string, std::pair<double, double>> times_;
};

// The body of a benchmark program's main with the ratio lines: `pairs` of (name, reference).
inline int runWithRatios(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& pairs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    for (const auto& [name, reference] : pairs) reporter.compare(name, reference);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace VxBench
