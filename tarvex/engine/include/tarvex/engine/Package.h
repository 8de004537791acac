#pragma once

#include "tarvex/Types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::engine {

// The type code of a declared type name (VARCHAR2 1, NUMBER 2, ...; any other 0).
std::int32_t type_code(std::string_view type_name) noexcept;

struct ArgumentDeclaration {
    std::string name;
    ArgumentMode mode = ArgumentMode::In;
    std::string type_name;
    std::int32_t type_code = 0;
    // An input argument with a default, which a call may leave out.
    bool has_default = false;
};

struct SubprogramDeclaration {
    enum class Kind : std::uint8_t { Procedure, Function };
    Kind kind = Kind::Procedure;
    std::string name;
    std::vector<ArgumentDeclaration> arguments;
    // A function's return type; not one of its arguments.
    std::string return_type;
    std::int32_t return_code = 0;
    // Whether the routine gives rows (a set) rather than one result.
    bool returns_set = false;
    // Whether a call's values hold the function's result after the arguments' values.
    bool has_result = false;
};

struct PackageDeclaration {
    std::optional<std::string> owner;
    std::string name;
    std::vector<SubprogramDeclaration> subprograms;
};

// Parses a package declaration:
//   [CREATE [OR REPLACE]] PACKAGE [owner.]name IS|AS
//     PROCEDURE name[(arg [IN|OUT|IN OUT] type [DEFAULT expr | := expr], ...)];
//     FUNCTION name[(...)] RETURN type;
//   END [name];
// Keywords in any case, unquoted names folded to upper case, "--" and "/* */" comments. A text
// that does not parse raises package_does_not_parse naming the line and what was expected.
PackageDeclaration parse_package(std::string_view text);

}
