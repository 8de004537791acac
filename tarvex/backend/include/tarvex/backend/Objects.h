#pragma once

#include "tarvex/Types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvex::backend {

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

// What Describe finds for a name.
struct ObjectDescription {
    enum class Kind : std::uint8_t { Table, View, Package };
    Kind kind = Kind::Table;
    std::string owner;
    std::string name;
    // For a package: its declaration.
    PackageDeclaration package;
};

}
