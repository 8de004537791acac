#include "CodePieces.h"
#include "Literals.h"
#include "vyn/codegen/Writers.h"

#include <fmt/format.h>

namespace vyn::codegen {

namespace {

std::string joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const auto& part : parts)
        text += (text.empty() ? "" : ", ") + part;
    return text;
}

}

std::string lua_function(const ProcedureInfo& procedure)
{
    auto names = names_of(procedure);
    std::vector<std::string> parameters { "db" };
    std::vector<std::string> call_values { lua_string_literal(call_statement(procedure)) };
    std::vector<std::string> returned;
    std::vector<std::string> results;
    for (std::size_t i = 0; i < procedure.arguments.size(); ++i) {
        const auto& argument = procedure.arguments[i];
        const auto& name = names.arguments[i];
        if (takes_value(argument))
            parameters.push_back(name);
        call_values.push_back(takes_value(argument) ? name : "nil");
        if (returns_value(argument)) {
            returned.push_back(name);
            results.push_back(fmt::format("values({})", i));
        }
    }
    std::string call = fmt::format("db:ExecuteSQL({})", joined(call_values));
    std::string text = opening_comment(procedure, "--");
    if (returned.empty())
        return text + fmt::format("local function {}({})\n    {}\nend\n", names.function, joined(parameters), call);
    return text
        + fmt::format("-- Returns the values of {} after the call.\n"
                      "local function {}({})\n    local values = {}\n    return {}\nend\n",
            joined(returned), names.function, joined(parameters), call, joined(results));
}

}
