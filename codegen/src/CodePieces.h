#pragma once

#include "DataTypes.h"
#include "vyn/codegen/Procedure.h"
#include "vyn/codegen/Writers.h"

#include <string>
#include <string_view>
#include <vector>

namespace vyn::codegen {

// The comment lines that open every variant: what is called and each argument with its mode
// and type name, each line starting with `marker` ("//" or "--").
std::string opening_comment(const ProcedureInfo& procedure, std::string_view marker);

// The text without trailing spaces (an unknown type or an empty mode leaves some).
std::string trimmed(std::string text);

DataType data_type(const ArgumentInfo& argument);
// The type of a procedure's CallResult::Value.
DataType result_type(const ProcedureInfo& procedure);

// Whether the caller gives the argument a value, and whether the call hands its value back (the
// OUT and IN OUT values of a call that returns rows are its columns instead).
bool takes_value(const ArgumentInfo& argument);
bool reads_back(const ProcedureInfo& procedure, const ArgumentInfo& argument);
// Whether the code reads ExecuteSQL's list of values at all.
bool reads_values(const ProcedureInfo& procedure);

}
