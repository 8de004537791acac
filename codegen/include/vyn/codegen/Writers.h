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

// "CALL <owner>.<package>.<procedure>(:1, :2, ...)", names as the catalog has them, quoted where
// they are no plain identifiers: the statement every variant sends. For one of several
// subprograms of a name, each placeholder names its argument's declared type (":1::integer"), so
// that the server runs this one.
String call_statement(const ProcedureInfo& procedure);

// The three code variants for one procedure, as UTF-8 text ending with a newline, so that texts
// of several procedures can be joined as they are.
std::string cpp_function(const ProcedureInfo& procedure);
std::string cpp_class(const ProcedureInfo& procedure);
std::string lua_function(const ProcedureInfo& procedure);

}
