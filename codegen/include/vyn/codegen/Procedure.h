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
};

// What the generated code needs to know of one procedure, with names as the catalog has them.
struct ProcedureInfo {
    String owner;
    String package;
    String name;
    std::vector<ArgumentInfo> arguments;
};

// A package read from the database late bound: its owner from all_source and its procedures
// from its description, read once for any number of procedures.
class PackageDescription {
public:
    // Raises errc::element_not_found for a package that does not exist or is no package.
    PackageDescription(Dispatch& database, StringView package);

    const String& name() const noexcept { return m_name; }
    // The procedure of this name (the first subprogram of that name), its arguments read from
    // its description. Raises errc::element_not_found for a name the package does not have.
    ProcedureInfo procedure(StringView name) const;

private:
    String m_owner;
    String m_name;
    // Each name's first entry in the package's list of subprograms.
    std::map<String, Ref<Dispatch>, std::less<>> m_subprograms;
};

// The package's declaration lines from all_source, in line order, joined with "\n". Raises
// errc::element_not_found for a package that does not exist.
String package_header(Dispatch& database, StringView package);

}
