#pragma once

#include "vyn/codegen/Procedure.h"

#include <string>
#include <vector>

namespace vyn::codegen {

// The identifiers of one procedure's generated code, the same in every variant: the function
// (or class) name made of package and procedure (and the overload's number from the second of
// a name on), and one name per argument in order.
struct ProcedureNames {
    std::string function;
    std::vector<std::string> arguments;
};

ProcedureNames names_of(const ProcedureInfo& procedure);

// The three code variants for one procedure, as UTF-8 text ending with a newline, so that texts
// of several procedures can be joined as they are.
std::string cpp_function(const ProcedureInfo& procedure);
std::string cpp_class(const ProcedureInfo& procedure);
std::string lua_function(const ProcedureInfo& procedure);

}
