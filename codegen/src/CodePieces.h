#pragma once

#include "vyn/codegen/Procedure.h"

#include <string>
#include <string_view>
#include <vector>

namespace vyn::codegen {

// The identifiers of one procedure's generated code, the same in every variant: the function
// (or class) name made of package and procedure, and one name per argument in order.
struct ProcedureNames {
    std::string function;
    std::vector<std::string> arguments;
};

ProcedureNames names_of(const ProcedureInfo& procedure);

// "CALL <owner>.<package>.<procedure>(:1, :2, ...)", names as the catalog has them.
String call_statement(const ProcedureInfo& procedure);

// The comment lines that open every variant: what is called and each argument with its mode
// and type name, each line starting with `marker` ("//" or "--").
std::string opening_comment(const ProcedureInfo& procedure, std::string_view marker);

// The text without trailing spaces (an unknown type or an empty mode leaves some).
std::string trimmed(std::string text);

bool returns_value(const ArgumentInfo& argument);
bool takes_value(const ArgumentInfo& argument);

}
