/*
 * Builds the parts that the C++ and Lua writers share: identifiers, the CALL statement and the
 * opening comment. Arguments stay in catalog order throughout, so index i means the same argument
 * in names.arguments, in procedure.arguments and in the placeholder :i+1.
 */
#include "CodePieces.h"

#include "DataTypes.h"
#include "Literals.h"
#include "vyn/codegen/Identifiers.h"

#include <fmt/format.h>

namespace vyn::codegen {

ProcedureNames names_of(const ProcedureInfo& procedure)
{
    ProcedureNames names { safe_identifier(procedure.package + u"_" + procedure.name), {} };
    // The names the generated code itself uses inside a function or class, and the function
    // (a class member may not have its class's name).
    IdentifierScope scope { "database", "values", "results", "value_at", "index", "position", "execute", "db",
        names.function };
    // Added in order, so an earlier argument keeps the plain name: "a$b" and "a#b" become a_b and
    // a_b_2, and an argument called "values" becomes values_2.
    for (const auto& argument : procedure.arguments)
        names.arguments.push_back(scope.add(argument.name));
    return names;
}

String call_statement(const ProcedureInfo& procedure)
{
    // Two arguments give "CALL O.P.F(:1, :2)" for owner O, package P and procedure F; none gives
    // "CALL O.P.F()".
    String sql = u"CALL " + procedure.owner + u"." + procedure.package + u"." + procedure.name + u"(";
    for (std::size_t i = 0; i < procedure.arguments.size(); ++i)
        sql += (i ? u", :" : u":") + ascii(std::to_string(i + 1));
    return sql + u")";
}

std::string opening_comment(const ProcedureInfo& procedure, std::string_view marker)
{
    std::string text
        = fmt::format("{} Calls {}.{}.{} through the database's ExecuteSQL, binding every argument in order", marker,
            comment_text(procedure.owner), comment_text(procedure.package), comment_text(procedure.name));
    if (procedure.arguments.empty())
        return text + " (it has none).\n";
    text += ":\n";
    for (const auto& argument : procedure.arguments) {
        text += trimmed(fmt::format("{}   {} {} {}", marker, comment_text(argument.name),
                    comment_text(argument.mode_text), data_type(argument.type_code).name))
            + "\n";
    }
    return text;
}

std::string trimmed(std::string text)
{
    // For a text of spaces alone the search gives npos, and npos + 1 wraps to 0, so the whole text
    // is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

bool returns_value(const ArgumentInfo& argument)
{
    return argument.mode != ArgumentMode::In;
}

bool takes_value(const ArgumentInfo& argument)
{
    return argument.mode != ArgumentMode::Out;
}

}
