#pragma once

#include "tarvex/Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvex::backend {

struct ArgumentDeclaration {
    std::string name;
    ArgumentMode mode = ArgumentMode::In;
    std::string type_name;
    std::int32_t type_code = 0;
    // An input argument with a default, which a call may leave out.
    bool has_default = false;

    bool operator==(const ArgumentDeclaration&) const = default;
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

    bool operator==(const SubprogramDeclaration&) const = default;
};

// A subprogram as the listing of its package shows it.
struct SubprogramHeading {
    SubprogramDeclaration::Kind kind = SubprogramDeclaration::Kind::Procedure;
    std::string name;

    bool operator==(const SubprogramHeading&) const = default;
};

// The whole declarations of a package's subprograms by their position in its listing. A backend may
// read one only when it is asked for: a browser lists thousands of subprograms and opens a few.
class SubprogramDetails {
public:
    virtual ~SubprogramDetails() = default;
    virtual SubprogramDeclaration read(std::size_t position) const = 0;
};

struct PackageDeclaration {
    std::optional<std::string> owner;
    std::string name;
    // In the package's order.
    std::vector<SubprogramHeading> subprograms;
    std::shared_ptr<const SubprogramDetails> details;

    // The whole declaration of the subprogram at `position` of `subprograms`.
    SubprogramDeclaration subprogram(std::size_t position) const { return details->read(position); }
};

// Declarations a backend read whole at once.
class DeclaredSubprograms final : public SubprogramDetails {
public:
    explicit DeclaredSubprograms(std::vector<SubprogramDeclaration> declarations)
        : m_declarations(std::move(declarations))
    {
    }

    SubprogramDeclaration read(std::size_t position) const override { return m_declarations.at(position); }

private:
    std::vector<SubprogramDeclaration> m_declarations;
};

// A package whose subprograms' declarations were read whole.
inline PackageDeclaration declared_package(
    std::optional<std::string> owner, std::string name, std::vector<SubprogramDeclaration> subprograms)
{
    PackageDeclaration package { std::move(owner), std::move(name), {}, nullptr };
    package.subprograms.reserve(subprograms.size());
    for (const auto& subprogram : subprograms)
        package.subprograms.push_back({ subprogram.kind, subprogram.name });
    package.details = std::make_shared<const DeclaredSubprograms>(std::move(subprograms));
    return package;
}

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
