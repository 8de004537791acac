#include "CodePieces.h"

#include "Literals.h"
#include "vyn/codegen/Identifiers.h"

#include <fmt/format.h>

#include <algorithm>

namespace vyn::codegen {

ProcedureNames names_of(const ProcedureInfo& procedure)
{
    ProcedureNames names { safe_identifier(procedure.package + u"_" + procedure.name), {} };
    if (procedure.overload > 1)
        names.function += fmt::format("_{}", procedure.overload);
    // The names the generated code itself uses inside a function or class, and the function
    // (a class member may not have its class's name).
    IdentifierScope scope { "database", "values", "results", "value_at", "index", "position", "execute", "db",
        names.function };
    for (const auto& argument : procedure.arguments)
        names.arguments.push_back(scope.add(argument.name));
    return names;
}

namespace {

bool is_plain_name(StringView name)
{
    auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; };
    auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    return !name.empty() && letter(name.front())
        && std::all_of(name.begin(), name.end(), [&](char16_t c) { return letter(c) || digit(c) || c == u'$'; });
}

// A name of the call as the statement writes it: as the catalog has it, in double quotes (any
// inside doubled) where it is no plain identifier ("vyntree-pg", "odd name").
String call_name(StringView name)
{
    if (is_plain_name(name))
        return String(name);
    String quoted = u"\"";
    for (char16_t c : name)
        quoted += c == u'"' ? u"\"\"" : String(1, c);
    return quoted + u"\"";
}

}

String call_statement(const ProcedureInfo& procedure)
{
    bool typed = procedure.overloads > 1;
    String sql = u"CALL " + call_name(procedure.owner) + u"." + call_name(procedure.package) + u"."
        + call_name(procedure.name) + u"(";
    for (std::size_t i = 0; i < procedure.arguments.size(); ++i) {
        sql += (i ? u", :" : u":") + ascii(std::to_string(i + 1));
        const auto& type = procedure.arguments[i].type_name;
        if (typed && !type.empty())
            sql += u"::" + type;
    }
    return sql + u")";
}

namespace {

std::string result_line(const ProcedureInfo& procedure, std::string_view marker)
{
    switch (procedure.result) {
    case CallResult::Value:
        return trimmed(fmt::format(
                   "{} Gives the function's result ({}).", marker, comment_text(result_type(procedure).name)))
            + "\n";
    case CallResult::Rows:
        return fmt::format("{} Gives every row the function returns, as a dynaset.\n", marker);
    case CallResult::None:
        break;
    }
    return {};
}

std::string defaults_line(const ProcedureInfo& procedure, std::string_view marker)
{
    bool any = std::ranges::any_of(procedure.arguments, &ArgumentInfo::has_default);
    if (!any)
        return {};
    return fmt::format("{} An argument marked DEFAULT may be given no value (Empty, Lua's nil): the server's\n"
                       "{} default applies. Null passes NULL.\n",
        marker, marker);
}

}

std::string opening_comment(const ProcedureInfo& procedure, std::string_view marker)
{
    std::string text = fmt::format("{} Calls {}.{}.{}", marker, comment_text(procedure.owner),
        comment_text(procedure.package), comment_text(procedure.name));
    if (procedure.overloads > 1)
        text += fmt::format(" (overload {} of {})", procedure.overload, procedure.overloads);
    text += procedure.result == CallResult::Rows ? " through the database's CreateDynaset"
                                                 : " through the database's ExecuteSQL";
    if (procedure.arguments.empty()) {
        text += ", binding no arguments.\n";
    } else {
        text += ", binding every argument in order:\n";
        for (const auto& argument : procedure.arguments) {
            text += trimmed(fmt::format("{}   {} {} {}{}", marker, comment_text(argument.name),
                        comment_text(argument.mode_text), comment_text(data_type(argument).name),
                        argument.has_default ? " DEFAULT" : ""))
                + "\n";
        }
    }
    return text + result_line(procedure, marker) + defaults_line(procedure, marker);
}

std::string trimmed(std::string text)
{
    // For a text of spaces alone the search gives npos, and npos + 1 wraps to 0, so the whole text
    // is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

DataType data_type(const ArgumentInfo& argument)
{
    return data_type(argument.type_code, argument.type_name);
}

DataType result_type(const ProcedureInfo& procedure)
{
    return data_type(procedure.result_code, procedure.result_type_name);
}

bool takes_value(const ArgumentInfo& argument)
{
    return argument.mode != ArgumentMode::Out;
}

bool reads_back(const ProcedureInfo& procedure, const ArgumentInfo& argument)
{
    return procedure.result != CallResult::Rows && argument.mode != ArgumentMode::In;
}

bool reads_values(const ProcedureInfo& procedure)
{
    return procedure.result == CallResult::Value
        || std::ranges::any_of(
            procedure.arguments, [&](const ArgumentInfo& argument) { return reads_back(procedure, argument); });
}

}
