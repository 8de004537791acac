// What the studio costs to start: the whole program, from its start to its exit, shown and closed
// at once (--quit-after 0), against a bare Qt main window shown and closed the same way. Both run
// under Qt's offscreen platform with a scratch configuration, interleaved round by round. Prints
// "ratio studio_startup <measured> <goal> spread <percent>".
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs `program` with `arguments` to its end; false when it could not start or failed.
bool run(const char* program, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, program, nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void start(benchmark::State& state, const char* program, std::vector<std::string> arguments)
{
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        if (!run(program, arguments)) {
            state.SkipWithError((std::string(program) + " failed").c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
}

void studio_start(benchmark::State& state)
{
    start(state, VYN_STUDIO, { "--quit-after", "0" });
}

void bare_window_start(benchmark::State& state)
{
    start(state, VYN_BARE_WINDOW, {});
}

}

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("VYN_REGISTRY", VYN_REGISTRY_FILE, 1);
    std::string scratch = std::string(VYN_SCRATCH_DIR);
    ::setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
    benchmark::Initialize(&argc, argv);
    vyn::bench::RatioReporter::interleave("studio_start", studio_start, "bare_window_start", bare_window_start,
        [](benchmark::internal::Benchmark* benchmark) {
            benchmark->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
        });
    vyn::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The studio starts in at most one and a half times what a bare Qt window needs.
    reporter.median_ratio("studio_startup", "studio_start", "bare_window_start", 1.5);
    benchmark::Shutdown();
    return 0;
}
