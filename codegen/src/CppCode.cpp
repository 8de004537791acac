/*
 * Writes the C++ variants of the calling code, a free function and a class. Both take their names
 * from names_of and their body from call_statements, which differs between them only in its
 * indent. The body refers to arguments by bare name, so the function must declare them as
 * parameters and the class as members under those same names. Both texts start with the includes
 * that the body relies on.
 */
#include "CodePieces.h"
#include "DataTypes.h"
#include "Literals.h"
#include "vyn/codegen/Writers.h"

#include <fmt/format.h>

#include <algorithm>

namespace vyn::codegen {

namespace {

constexpr std::string_view kIncludes
    = "#include \"vyn/runtime/Dispatch.h\"\n\n#include <array>\n#include <cstdint>\n\n";

CppKind kind_of(const ArgumentInfo& argument)
{
    return data_type(argument.type_code).kind;
}

// An argument that returns a value needs a non-const reference for the body to assign to. Of the
// pure inputs, strings and variants go by const reference and numbers by value.
std::string parameter(const ArgumentInfo& argument, std::string_view name)
{
    auto kind = kind_of(argument);
    if (returns_value(argument))
        return fmt::format("{}& {}", cpp_type(kind), name);
    if (kind == CppKind::Text || kind == CppKind::Variant)
        return fmt::format("const {}& {}", cpp_type(kind), name);
    return fmt::format("{} {}", cpp_type(kind), name);
}

// The statements that bind every argument in order, run the call and store the OUT and IN OUT
// values the call returns back into their variables; each line starts with `indent`.
std::string call_statements(const ProcedureInfo& procedure, const ProcedureNames& names, std::string_view indent)
{
    // Decides whether the result of ExecuteSQL is kept; with IN arguments alone the generated text
    // ends after the call.
    bool reads_back = std::any_of(procedure.arguments.begin(), procedure.arguments.end(), returns_value);
    std::string text = fmt::format("{}{}database.call(\"ExecuteSQL\", vyn::Variant({})", indent,
        reads_back ? "vyn::Variant values = " : "", cpp_string_literal(call_statement(procedure)));
    // An OUT argument still gets a place, as an empty vyn::Variant(), because binding goes by
    // position. Leaving it out would shift the arguments after it to the wrong placeholders.
    for (std::size_t i = 0; i < procedure.arguments.size(); ++i) {
        bool bound = takes_value(procedure.arguments[i]);
        text += fmt::format(",\n{}    vyn::Variant({})", indent, bound ? names.arguments[i] : "");
    }
    text += ");\n";
    if (!reads_back)
        return text;
    // Doubled braces come out as single ones in the generated text, and {0} repeats the indent on
    // each line.
    text += fmt::format("{0}vyn::Ref<vyn::Dispatch> results = values.to_object();\n"
                        "{0}if (!results)\n"
                        "{0}    throw vyn::Error(vyn::errc::object_required, \"ExecuteSQL returned no values\");\n"
                        "{0}auto value_at = [&results](std::int32_t position) {{\n"
                        "{0}    std::array<vyn::Variant, 1> index {{ vyn::Variant(position) }};\n"
                        "{0}    return results->invoke(vyn::kDispIdValue, vyn::InvokeKind::PropertyGet, index);\n"
                        "{0}}};\n",
        indent);
    // The index is zero-based and counts the IN arguments too, unlike the one-based placeholders.
    // For a (IN), b (OUT) and c (IN OUT), the call passes a, an empty variant and c, then b is
    // read from value_at(1) and c from value_at(2).
    for (std::size_t i = 0; i < procedure.arguments.size(); ++i) {
        const auto& argument = procedure.arguments[i];
        if (returns_value(argument)) {
            text += fmt::format(
                "{}{} = value_at({}){};\n", indent, names.arguments[i], i, cpp_conversion(kind_of(argument)));
        }
    }
    return text;
}

}

std::string cpp_function(const ProcedureInfo& procedure)
{
    auto names = names_of(procedure);
    std::string parameters = "vyn::Dispatch& database";
    for (std::size_t i = 0; i < procedure.arguments.size(); ++i)
        parameters += ", " + parameter(procedure.arguments[i], names.arguments[i]);
    return fmt::format("{}{}// The OUT and IN OUT arguments hold the values the procedure left.\n"
                       "inline void {}({})\n{{\n{}}}\n",
        kIncludes, opening_comment(procedure, "//"), names.function, parameters,
        call_statements(procedure, names, "    "));
}

std::string cpp_class(const ProcedureInfo& procedure)
{
    auto names = names_of(procedure);
    std::string members;
    for (std::size_t i = 0; i < procedure.arguments.size(); ++i) {
        const auto& argument = procedure.arguments[i];
        // The {{}} becomes {} in the output, so members are value-initialised and a number starts
        // at 0 if the user does not set it. Trimming removes the spaces left by an empty mode or
        // type name.
        members += trimmed(fmt::format("    {} {} {{}}; // {} {}", cpp_type(kind_of(argument)), names.arguments[i],
                       comment_text(argument.mode_text), data_type(argument.type_code).name))
            + "\n";
    }
    return fmt::format("{}{}// Set the members, call execute(database); the OUT and IN OUT members then hold the\n"
                       "// values the procedure left.\n"
                       "class {} {{\npublic:\n{}{}"
                       "    void execute(vyn::Dispatch& database)\n    {{\n{}    }}\n}};\n",
        kIncludes, opening_comment(procedure, "//"), names.function, members, members.empty() ? "" : "\n",
        call_statements(procedure, names, "        "));
}

}
