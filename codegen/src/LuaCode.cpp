#include "CodePieces.h"
#include "Literals.h"
#include "vyn/codegen/Writers.h"

#include <fmt/format.h>

namespace vyn::codegen {

namespace {

// The one global the calling code makes: named for its maker, so that it does not take over a
// name a host script is likely to use itself.
constexpr std::string_view kTable = "vyntree_procedures";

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
    bool rows = procedure.result == CallResult::Rows;
    std::vector<std::string> parameters { "db" };
    std::vector<std::string> call_values { lua_string_literal(call_statement(procedure)) };
    if (rows)
        call_values.emplace_back("0");
    std::vector<std::string> returned;
    std::vector<std::string> results;
    if (procedure.result == CallResult::Value)
        results.push_back(fmt::format("values({})", procedure.arguments.size()));
    for (std::size_t i = 0; i < procedure.arguments.size(); ++i) {
        const auto& argument = procedure.arguments[i];
        const auto& name = names.arguments[i];
        if (takes_value(argument))
            parameters.push_back(name);
        call_values.push_back(takes_value(argument) ? name : "nil");
        if (reads_back(procedure, argument)) {
            returned.push_back(name);
            results.push_back(fmt::format("values({})", i));
        }
    }
    std::string text = opening_comment(procedure, "--");
    if (!returned.empty())
        text += fmt::format("-- Returns {}the values of {} after the call.\n",
            procedure.result == CallResult::Value ? "the result, then " : "", joined(returned));
    // Fields of one table, not locals: a chunk holds at most 200 locals, and the texts of a
    // package's procedures are joined into one chunk.
    text += fmt::format("{0} = {0} or {{}}\nfunction {0}.{1}({2})\n", kTable, names.function, joined(parameters));
    if (rows)
        return text + fmt::format("    return db:CreateDynaset({})\nend\n", joined(call_values));
    std::string call = fmt::format("db:ExecuteSQL({})", joined(call_values));
    if (results.empty())
        return text + fmt::format("    {}\nend\n", call);
    return text + fmt::format("    local values = {}\n    return {}\nend\n", call, joined(results));
}

}
