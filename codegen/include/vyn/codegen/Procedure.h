#pragma once

#include "tarvex/Types.h"
#include "vyn/runtime/Dispatch.h"

#include <cstdint>
#include <vector>

namespace vyn::codegen {

using tarvex::ArgumentMode;

struct ArgumentInfo {
    String name;
    // The mode as the server reports it ("in", "out", "in/out").
    String mode_text;
    ArgumentMode mode = ArgumentMode::In;
    std::int32_t type_code = 0;
};

// What the generated code needs to know of one procedure, with names as the catalog has them.
struct ProcedureInfo {
    String owner;
    String package;
    String name;
    std::vector<ArgumentInfo> arguments;
};

// Reads the procedure from the database late bound: the package's owner from all_source, its
// arguments from the package's description (the first subprogram of that name). Raises
// errc::element_not_found for a package or procedure that does not exist.
ProcedureInfo describe_procedure(Dispatch& database, StringView package, StringView procedure);

// The package's declaration lines from all_source, in line order, joined with "\n". Raises
// errc::element_not_found for a package that does not exist.
String package_header(Dispatch& database, StringView package);

}
