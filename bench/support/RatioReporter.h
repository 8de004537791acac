#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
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
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            auto [entry, added] = m_times.emplace(run.benchmark_name(), run.GetAdjustedRealTime());
            if (!added)
                entry->second = std::min(entry->second, run.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The time of `measured` over the time of `baseline`, when both ran.
    void ratio(const char* name, const std::string& measured, const std::string& baseline, double goal)
    {
        if (m_times.contains(measured) && m_times.contains(baseline))
            std::printf("ratio %s %.2f %.2f\n", name, m_times[measured] / m_times[baseline], goal);
    }

private:
    std::map<std::string, double> m_times;
};

}
