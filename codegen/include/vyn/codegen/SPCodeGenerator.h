#pragma once

#include "vyn/codegen/Interface.h"
#include "vyn/codegen/Procedure.h"
#include "vyn/runtime/Dispatch.h"

#include <optional>
#include <set>
#include <utility>

namespace vyn::codegen {

// Error numbers of the generator beyond the runtime's standard ones: a call before SetDatabase
// raises errc::object_not_set, an unknown package or procedure errc::element_not_found.

// Writes calling code for a stored procedure from the description of its package, which it
// reads late bound from the database object it was given.
class SPCodeGenerator final : public DispatchObject<SPCodeGenerator> {
public:
    static const DispatchTable<SPCodeGenerator>& dispatch_table();

    // The database object to describe packages with; none makes later calls fail again.
    void SetDatabase(Ref<Dispatch> db);

    // The code variants take the procedure's name and, for a name the package has several
    // subprograms of, which of them (from 1, in the package's order; 1 when left out).
    // A C++ class with one typed member per argument and an execute(database) method that gives
    // the function's result.
    String GetClassCode(StringView package, StringView procedure, std::int32_t overload = 1);
    // A C++ function that takes the arguments, binds them in order, runs the call and gives the
    // function's result.
    String GetCode(StringView package, StringView procedure, std::int32_t overload = 1);
    // A Lua function for vynhost that runs the call and returns the function's result, then the
    // OUT and IN OUT values; it is the field <package>_<procedure> of the global table
    // `vyntree_procedures`, made when missing.
    String GetScriptCode(StringView package, StringView procedure, std::int32_t overload = 1);
    // The package's declaration as the server stores it, its lines joined with "\n".
    String GetHeader(StringView package);

private:
    Dispatch& database() const;
    ProcedureInfo procedure(StringView package, StringView name, std::int32_t overload);

    Ref<Dispatch> m_database;
    // The package of the last code call. The control asks for one procedure at a time, so a
    // run of calls on one package reads its description once instead of once a procedure; it
    // is read again after SetDatabase (a new connection), a call on another package or a call
    // for a procedure already asked for since the last read (the next run).
    std::optional<PackageDescription> m_package;
    std::set<std::pair<String, std::int32_t>> m_asked;
};

const TypeLibraryInfo& type_library();

}
