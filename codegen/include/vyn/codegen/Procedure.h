#pragma once

#include "tarvex/Types.h"
#include "vyn/runtime/Dispatch.h"

#include <cstdint>
#include <map>
#include <vector>

namespace vyn::codegen {

using tarvex::ArgumentMode;

struct ArgumentInfo {
    String name;
    // The mode as the server reports it ("in", "out", "in/out").
    String mode_text;
    ArgumentMode mode = ArgumentMode::In;
    std::int32_t type_code = 0;
    // The declared type as the server writes it ("integer", "VARCHAR2"); empty where it gives none.
    String type_name;
    // An input the caller may leave out: the server's default applies.
    bool has_default = false;
};

// What a call gives the caller beyond its OUT and IN OUT values.
enum class CallResult : std::uint8_t {
    None,
    // One value, after the arguments' values in ExecuteSQL's list.
    Value,
    // Rows, as a dynaset.
    Rows,
};

// What the generated code needs to know of one procedure, with names as the catalog has them.
struct ProcedureInfo {
    String owner;
    String package;
    String name;
    std::vector<ArgumentInfo> arguments;
    CallResult result = CallResult::None;
    // The result's type (of a CallResult::Value).
    std::int32_t result_code = 0;
    String result_type_name;
    // Which of the package's subprograms of this name it is, from 1, and how many there are.
    std::int32_t overload = 1;
    std::int32_t overloads = 1;
};

// A package read from the database late bound: its owner from all_source and its procedures
// from its description, read once for any number of procedures.
class PackageDescription {
public:
    // Raises errc::element_not_found for a package that does not exist or is no package.
    PackageDescription(Dispatch& database, StringView package);

    const String& name() const noexcept { return m_name; }
    // The `overload`-th subprogram of this name (from 1, in the package's order), its arguments
    // read from its description. Raises errc::element_not_found for a name the package does not
    // have, or an overload past the last of that name.
    ProcedureInfo procedure(StringView name, std::int32_t overload = 1) const;

private:
    String m_owner;
    String m_name;
    // The package's subprograms by name, overloads in the package's order.
    std::map<String, std::vector<Ref<Dispatch>>, std::less<>> m_subprograms;
};

// The package's declaration lines from all_source, in line order, joined with "\n". Raises
// errc::element_not_found for a package that does not exist.
String package_header(Dispatch& database, StringView package);

}
