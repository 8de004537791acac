#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vyn::bench {

// Prints the console table and keeps every benchmark's times, so that a benchmark program can
// print its comparisons as "ratio <name> <measured> <goal>" after the run.
//
// Two ways to compare. ratio() takes the best run of each side. For a pair whose sides must see
// the same machine, register it with interleave(): each round runs the measured side and then
// its baseline, so that a moment's load weighs on both, and median_ratio() prints the median of
// the rounds' ratios. The rounds fall into three runs of equal length; the line ends with
// "spread <percent>": how far the three runs' medians lie apart, relative to the median.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    using Settings = std::function<void(benchmark::internal::Benchmark*)>;

    static constexpr int kRuns = 3;

    RatioReporter()
        : ConsoleReporter(OO_Tabular)
    {
    }

    // Registers kRuns * rounds_per_run rounds of the pair; `settings` applies to each
    // registration (units, iterations, minimum time). Benchmarks are known by these names.
    template<class Measured, class Baseline>
    static void interleave(const std::string& measured, Measured measure, const std::string& baseline,
        Baseline measure_baseline, const Settings& settings = {}, int rounds_per_run = 3)
    {
        for (int round = 0; round < kRuns * rounds_per_run; ++round) {
            for (auto* registered : { benchmark::RegisterBenchmark(measured.c_str(), measure),
                     benchmark::RegisterBenchmark(baseline.c_str(), measure_baseline) }) {
                if (settings)
                    settings(registered);
            }
        }
    }

    // The best of the repetitions (--benchmark_repetitions=N): the machine's other load only adds.
    // Benchmarks are known by their function's name.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            m_times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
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

    // The median over the rounds of an interleaved pair of measured time over baseline time,
    // when every round of both ran.
    void median_ratio(const std::string& name, const std::string& measured, const std::string& baseline, double goal)
    {
        print_median(
            name, round_values(measured, baseline, [](double top, double bottom) { return top / bottom; }), goal);
    }

    // The median over the rounds of an interleaved pair of what `measured` takes longer than
    // `baseline`, in units of `unit` (in the benchmarks' time unit), when every round of both ran.
    void median_growth(
        const std::string& name, const std::string& measured, const std::string& baseline, double unit, double goal)
    {
        print_median(name,
            round_values(measured, baseline, [unit](double top, double bottom) { return (top - bottom) / unit; }),
            goal);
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
    // "ratio <name> <median> <goal> spread <percent>" of the rounds' values, which fall into kRuns
    // runs of equal length.
    static void print_median(const std::string& name, const std::vector<double>& ratios, double goal)
    {
        if (ratios.empty() || ratios.size() % kRuns != 0)
            return;
        std::vector<double> run_medians;
        auto per_run = static_cast<std::ptrdiff_t>(ratios.size() / kRuns);
        for (auto run = ratios.begin(); run != ratios.end(); run += per_run)
            run_medians.push_back(median({ run, run + per_run }));
        double overall = median(ratios);
        auto [low, high] = std::minmax_element(run_medians.begin(), run_medians.end());
        std::printf("ratio %s %.2f %.2f spread %.0f%%\n", name.c_str(), overall, goal, 100 * (*high - *low) / overall);
    }

    // `combine`(measured time, baseline time) of every round of an interleaved pair.
    template<class Combine>
    std::vector<double> round_values(const std::string& measured, const std::string& baseline, Combine combine) const
    {
        auto top = m_times.find(measured);
        auto bottom = m_times.find(baseline);
        if (top == m_times.end() || bottom == m_times.end() || top->second.size() != bottom->second.size())
            return {};
        std::vector<double> ratios;
        for (std::size_t round = 0; round < top->second.size(); ++round)
            ratios.push_back(combine(top->second[round], bottom->second[round]));
        return ratios;
    }

    static double median(std::vector<double> values)
    {
        auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
        std::nth_element(values.begin(), middle, values.end());
        if (values.size() % 2)
            return *middle;
        return (*middle + *std::max_element(values.begin(), middle)) / 2;
    }

    std::map<std::string, Run> m_best;
    // Every run's time in the order the runs came.
    std::map<std::string, std::vector<double>> m_times;
};

}
