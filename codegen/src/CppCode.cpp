#include "CodePieces.h"
#include "DataTypes.h"
#include "Literals.h"
#include "vyn/codegen/Writers.h"

#include <fmt/format.h>

#include <utility>
#include <vector>

namespace vyn::codegen {

namespace {

constexpr std::string_view kIncludes
    = "#include \"vyn/runtime/Dispatch.h\"\n\n#include <array>\n#include <cstdint>\n#include <optional>\n\n";

// An input the caller may leave out is held as a std::optional, empty for the server's default.
bool is_optional(const ArgumentInfo& argument)
{
    return argument.has_default && argument.mode == ArgumentMode::In;
}

std::string held_type(const ArgumentInfo& argument)
{
    auto type = cpp_type(data_type(argument).kind);
    return is_optional(argument) ? fmt::format("std::optional<{}>", type) : std::string(type);
}

std::string parameter(const ProcedureInfo& procedure, const ArgumentInfo& argument, std::string_view name)
{
    auto kind = data_type(argument).kind;
    if (reads_back(procedure, argument))
        return fmt::format("{}& {}", cpp_type(kind), name);
    if (is_optional(argument) || kind == CppKind::Text || kind == CppKind::Variant)
        return fmt::format("const {}& {}", held_type(argument), name);
    return fmt::format("{} {}", cpp_type(kind), name);
}

// An argument the C++ code names: one the caller gives a value or one whose value comes back.
bool is_named(const ProcedureInfo& procedure, const ArgumentInfo& argument)
{
    return takes_value(argument) || reads_back(procedure, argument);
}

// The function's parameters after the database; the optional ones at the end default to none.
std::string parameters(const ProcedureInfo& procedure, const ProcedureNames& names)
{
    std::vector<std::pair<std::string, bool>> named;
    for (std::size_t i = 0; i < procedure.arguments.size(); ++i) {
        const auto& argument = procedure.arguments[i];
        if (is_named(procedure, argument))
            named.emplace_back(parameter(procedure, argument, names.arguments[i]), is_optional(argument));
    }
    std::size_t defaulted_from = named.size();
    while (defaulted_from > 0 && named[defaulted_from - 1].second)
        --defaulted_from;
    std::string text = "vyn::Dispatch& database";
    for (std::size_t i = 0; i < named.size(); ++i)
        text += ", " + named[i].first + (i >= defaulted_from ? " = std::nullopt" : "");
    return text;
}

// The value bound for an argument: none for an OUT one or an optional one left empty.
std::string bound_value(const ArgumentInfo& argument, const std::string& name)
{
    if (!takes_value(argument))
        return "vyn::Variant()";
    auto kind = data_type(argument).kind;
    if (is_optional(argument))
        return fmt::format("{0} ? {1} : vyn::Variant()", name, cpp_variant_of(kind, "*" + name));
    return cpp_variant_of(kind, name);
}

std::string return_type(const ProcedureInfo& procedure)
{
    switch (procedure.result) {
    case CallResult::Value:
        return std::string(cpp_type(result_type(procedure).kind));
    case CallResult::Rows:
        return "vyn::Ref<vyn::Dispatch>";
    case CallResult::None:
        break;
    }
    return "void";
}

// The call itself, every argument bound in order: the database's member, its statement and values.
std::string call_expression(const ProcedureInfo& procedure, const ProcedureNames& names, std::string_view indent)
{
    bool rows = procedure.result == CallResult::Rows;
    std::string text = fmt::format("database.call(\"{}\", vyn::Variant({}){}", rows ? "CreateDynaset" : "ExecuteSQL",
        cpp_string_literal(call_statement(procedure)), rows ? ", vyn::Variant(std::int32_t { 0 })" : "");
    for (std::size_t i = 0; i < procedure.arguments.size(); ++i)
        text += fmt::format(",\n{}    {}", indent, bound_value(procedure.arguments[i], names.arguments[i]));
    return text + ")";
}

// The statements that run the call, store the OUT and IN OUT values it gives back into their
// variables and return the function's result; each line starts with `indent`.
std::string call_statements(const ProcedureInfo& procedure, const ProcedureNames& names, std::string_view indent)
{
    auto call = call_expression(procedure, names, indent);
    if (procedure.result == CallResult::Rows)
        return fmt::format("{}return {}.to_object();\n", indent, call);
    if (!reads_values(procedure))
        return fmt::format("{}{};\n", indent, call);
    std::string text
        = fmt::format("{0}vyn::Variant values = {1};\n"
                      "{0}vyn::Ref<vyn::Dispatch> results = values.to_object();\n"
                      "{0}if (!results)\n"
                      "{0}    throw vyn::Error(vyn::errc::object_required, \"ExecuteSQL returned no values\");\n"
                      "{0}auto value_at = [&results](std::int32_t position) {{\n"
                      "{0}    std::array<vyn::Variant, 1> index {{ vyn::Variant(position) }};\n"
                      "{0}    return results->invoke(vyn::kDispIdValue, vyn::InvokeKind::PropertyGet, index);\n"
                      "{0}}};\n",
            indent, call);
    for (std::size_t i = 0; i < procedure.arguments.size(); ++i) {
        const auto& argument = procedure.arguments[i];
        if (reads_back(procedure, argument)) {
            text += fmt::format(
                "{}{} = value_at({}){};\n", indent, names.arguments[i], i, cpp_conversion(data_type(argument).kind));
        }
    }
    if (procedure.result == CallResult::Value) {
        text += fmt::format("{}return value_at({}){};\n", indent, procedure.arguments.size(),
            cpp_conversion(result_type(procedure).kind));
    }
    return text;
}

}

std::string cpp_function(const ProcedureInfo& procedure)
{
    auto names = names_of(procedure);
    return fmt::format("{}{}// The OUT and IN OUT arguments hold the values the procedure left.\n"
                       "inline {} {}({})\n{{\n{}}}\n",
        kIncludes, opening_comment(procedure, "//"), return_type(procedure), names.function,
        parameters(procedure, names), call_statements(procedure, names, "    "));
}

std::string cpp_class(const ProcedureInfo& procedure)
{
    auto names = names_of(procedure);
    std::string members;
    for (std::size_t i = 0; i < procedure.arguments.size(); ++i) {
        const auto& argument = procedure.arguments[i];
        if (!is_named(procedure, argument))
            continue;
        members += trimmed(fmt::format("    {} {} {{}}; // {} {}", held_type(argument), names.arguments[i],
                       comment_text(argument.mode_text), comment_text(data_type(argument).name)))
            + "\n";
    }
    return fmt::format("{}{}// Set the members, call execute(database); the OUT and IN OUT members then hold the\n"
                       "// values the procedure left.\n"
                       "class {} {{\npublic:\n{}{}"
                       "    {} execute(vyn::Dispatch& database)\n    {{\n{}    }}\n}};\n",
        kIncludes, opening_comment(procedure, "//"), names.function, members, members.empty() ? "" : "\n",
        return_type(procedure), call_statements(procedure, names, "        "));
}

}
