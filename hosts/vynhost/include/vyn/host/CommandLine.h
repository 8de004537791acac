#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vyn::host {

// vynhost [--registry FILE] [-e CODE]... [SCRIPT [ARG...]]
// vynhost [--registry FILE] --typelib PROGID
// vynhost --help | --version
struct CommandLine {
    bool help = false;
    bool version = false;
    std::optional<std::string> registry;
    std::vector<std::string> code;
    std::optional<std::string> typelib;
    // "-" reads the script from standard input.
    std::optional<std::string> script;
    // Position of the script in argv (argv's length without one): where the script's `arg`
    // table has its index 0, as the standalone interpreter counts.
    int script_index = 0;
};

// Parses argv (argv[0] the program); nullopt for bad usage, with what is wrong in `problem`
// ("unknown option --bogus") when one is given.
std::optional<CommandLine> parse_command_line(std::span<const char* const> argv, std::string* problem = nullptr);

inline constexpr char kUsage[] = "usage: vynhost [--registry FILE] [-e CODE]... [SCRIPT [ARG...]]\n"
                                 "       vynhost [--registry FILE] --typelib PROGID\n"
                                 "       vynhost --help | --version\n";

inline constexpr char kHelp[]
    = "usage: vynhost [OPTION]... [SCRIPT [ARG...]]\n"
      "Runs a Lua 5.4 script with automation objects at hand: it can place controls on a form,\n"
      "play the user on them and print what they return. SCRIPT \"-\" reads standard input;\n"
      "with neither SCRIPT nor -e, an interactive prompt on a terminal.\n"
      "\n"
      "  --registry FILE   registry of modules (default: VYN_REGISTRY, else the user's)\n"
      "  -e CODE           run CODE first (may be given more than once)\n"
      "  --typelib PROGID  print the type library of PROGID's class and exit\n"
      "  -h, --help        print this help and exit\n"
      "  --version         print the version and exit\n";

}
