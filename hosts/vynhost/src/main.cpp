// vynhost: runs Lua scripts that create automation objects, place controls on a form and play
// the user on them. Exit status 0 when every chunk ran through, 1 when one raised an error,
// 2 for bad usage; --help and --version print to standard output and exit 0.
#include "vyn/host/CommandLine.h"
#include "vyn/host/HostLibrary.h"
#include "vyn/host/ScriptHost.h"
#include "vyn/tools/ProgramOutput.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

int run(const vyn::host::CommandLine& line, std::span<const char* const> argv)
{
    auto registry = vyn::Registry::standard();
    if (line.typelib) {
        std::fputs(vyn::host::type_library_text(registry, *line.typelib).c_str(), stdout);
        return 0;
    }
    vyn::host::ScriptHost host(registry);
    host.set_arguments(argv, line.script_index);
    for (const auto& code : line.code) {
        if (!host.run_code(code, "=(command line)"))
            return 1;
    }
    if (line.script)
        return host.run_script(*line.script, argv.subspan(line.script_index + 1)) ? 0 : 1;
    if (!line.code.empty())
        return 0;
    if (::isatty(STDIN_FILENO)) {
        host.run_interactive(stdin, stdout);
        return 0;
    }
    return host.run_script("-", {}) ? 0 : 1;
}

}

int main(int argc, char** argv)
{
    vyn::tools::report_file_size_limit_as_error();
    std::span<const char* const> args(argv, static_cast<std::size_t>(argc));
    std::string problem;
    auto line = vyn::host::parse_command_line(args, &problem);
    if (!line) {
        std::fprintf(stderr, "vynhost: %s\n", problem.c_str());
        std::fputs(vyn::host::kUsage, stderr);
        return 2;
    }
    if (line->help || line->version) {
        std::fputs(line->help ? vyn::host::kHelp : "vynhost " VYN_VERSION "\n", stdout);
        return vyn::tools::checked_exit_status("vynhost", 0);
    }
    // Set for the whole process, so that modules creating objects of their own use it too.
    if (line->registry)
        ::setenv("VYN_REGISTRY", line->registry->c_str(), 1);
    try {
        return vyn::tools::checked_exit_status("vynhost", run(*line, args));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vynhost: %s\n", error.what());
        return 1;
    }
}
