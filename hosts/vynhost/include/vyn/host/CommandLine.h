#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vyn::host {

// vynhost [--registry FILE] [-e CODE]... [SCRIPT [ARG...]]
// vynhost [--registry FILE] --typelib PROGID
struct CommandLine {
    std::optional<std::string> registry;
    std::vector<std::string> code;
    std::optional<std::string> typelib;
    // "-" reads the script from standard input.
    std::optional<std::string> script;
    // Position of the script in argv (argv's length without one): where the script's `arg`
    // table has its index 0, as the standalone interpreter counts.
    int script_index = 0;
};

// Parses argv (argv[0] the program); nullopt for bad usage.
std::optional<CommandLine> parse_command_line(std::span<const char* const> argv);

inline constexpr char kUsage[] = "usage: vynhost [--registry FILE] [-e CODE]... [SCRIPT [ARG...]]\n"
                                 "       vynhost [--registry FILE] --typelib PROGID\n";

}
