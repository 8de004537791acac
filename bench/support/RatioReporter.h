#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vyn::bench {

// Prints the console table and keeps every benchmark's time, so that a benchmark program can
// print its comparisons as "ratio <name> <measured> <goal>" after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter()
        : ConsoleReporter(OO_Tabular)
    {
    }

    // The best of the repetitions (--benchmark_repetitions=N): the machine's other load only adds.
    // Benchmarks are known by their function's name.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            auto [entry, added] = m_best.emplace(run.run_name.function_name, run);
            if (!added && run.GetAdjustedRealTime() < entry->second.GetAdjustedRealTime())
                entry->second = run;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The time of `measured` over the time of `baseline`, when both ran.
    void ratio(const std::string& name, const std::string& measured, const std::string& baseline, double goal)
    {
        if (m_best.contains(measured) && m_best.contains(baseline))
            std::printf("ratio %s %.2f %.2f\n", name.c_str(),
                m_best.at(measured).GetAdjustedRealTime() / m_best.at(baseline).GetAdjustedRealTime(), goal);
    }

    // A counter of a benchmark's best run, or nothing when it did not run or has no such counter.
    std::optional<double> counter(const std::string& benchmark, const std::string& name) const
    {
        auto run = m_best.find(benchmark);
        if (run == m_best.end() || !run->second.counters.contains(name))
            return std::nullopt;
        return run->second.counters.at(name).value;
    }

private:
    std::map<std::string, Run> m_best;
};

}
