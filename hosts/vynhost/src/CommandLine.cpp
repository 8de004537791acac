#include "vyn/host/CommandLine.h"

#include <string_view>

namespace vyn::host {

std::optional<CommandLine> parse_command_line(std::span<const char* const> argv, std::string* problem)
{
    auto refuse = [problem](std::string text) -> std::optional<CommandLine> {
        if (problem)
            *problem = std::move(text);
        return std::nullopt;
    };
    CommandLine line;
    int count = static_cast<int>(argv.size());
    int i = 1;
    for (; i < count; ++i) {
        std::string_view option = argv[i];
        bool has_value = i + 1 < count;
        if (option == "--") {
            ++i;
            break;
        }
        if (option == "-" || !option.starts_with("-"))
            break;
        if (option == "-h" || option == "--help") {
            line.help = true;
            continue;
        }
        if (option == "--version") {
            line.version = true;
            continue;
        }
        bool takes_value = option == "--registry" || option == "-e" || option == "--typelib";
        if (!takes_value)
            return refuse("unknown option " + std::string(option));
        if (!has_value)
            return refuse(std::string(option) + " needs a value");
        if (option == "--registry")
            line.registry = argv[++i];
        else if (option == "-e")
            line.code.emplace_back(argv[++i]);
        else if (!line.typelib)
            line.typelib = argv[++i];
        else
            return refuse("--typelib is given twice");
    }
    line.script_index = i;
    if (i < count)
        line.script = argv[i];
    if (line.typelib && (line.script || !line.code.empty()))
        return refuse("--typelib takes neither a script nor -e");
    return line;
}

}
