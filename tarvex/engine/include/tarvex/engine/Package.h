#pragma once

#include "tarvex/backend/Objects.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::engine {

// The type code of a declared type name (VARCHAR2 1, NUMBER 2, ...; any other 0).
std::int32_t type_code(std::string_view type_name) noexcept;

using backend::ArgumentDeclaration;
using backend::PackageDeclaration;
using backend::SubprogramDeclaration;
using backend::SubprogramHeading;

// A package's declaration, every subprogram read whole.
struct ParsedPackage {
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
ParsedPackage parse_package(std::string_view text);

// The same declaration, each subprogram's kind and name read at once and the rest of it when it is
// asked for (its `details` keep the text). Only what a listing reads is checked here: a fault in a
// subprogram's arguments is raised when they are read.
PackageDeclaration list_package(std::string text);

}
