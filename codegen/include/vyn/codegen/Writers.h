#pragma once

#include "vyn/codegen/Procedure.h"

#include <string>

namespace vyn::codegen {

// The three code variants for one procedure, as UTF-8 text ending with a newline, so that texts
// of several procedures can be joined as they are.
std::string cpp_function(const ProcedureInfo& procedure);
std::string cpp_class(const ProcedureInfo& procedure);
std::string lua_function(const ProcedureInfo& procedure);

}
