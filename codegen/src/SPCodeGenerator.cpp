#include "vyn/codegen/SPCodeGenerator.h"

#include "vyn/codegen/Writers.h"

namespace vyn::codegen {

namespace {

MemberInfo code_method(std::string name, DispId id, std::string help)
{
    using T = ValueType;
    return { .name = std::move(name),
        .id = id,
        .kind = InvokeKind::Method,
        .result = T::Text,
        .params = { { .name = "package", .type = T::Text }, { .name = "procedure", .type = T::Text },
            { .name = "overload", .type = T::Int32, .optional = true } },
        .help = std::move(help) };
}

// A code variant called with its package, procedure and optional overload.
template<String (SPCodeGenerator::*Code)(StringView, StringView, std::int32_t)>
Variant code_call(SPCodeGenerator& generator, const Arguments& arguments)
{
    std::int32_t overload = arguments.size() > 2 ? arguments.int32(2) : 1;
    return Variant((generator.*Code)(arguments[0].string(), arguments[1].string(), overload));
}

}

const DispatchTable<SPCodeGenerator>& SPCodeGenerator::dispatch_table()
{
    using T = ValueType;
    using G = SPCodeGenerator;
    using A = const Arguments&;
    static const DispatchTable<G> table("_SPCodeGenerator", kInterfaceId, interface_flags::dual,
        {
            { { .name = "SetDatabase",
                  .id = dispid::SetDatabase,
                  .kind = InvokeKind::Method,
                  .result = T::Void,
                  .params = { { .name = "db", .type = T::Object } },
                  .help = "Sets the database object whose packages are described." },
                [](G& g, A a) { return g.SetDatabase(a.object(0)), Variant(); } },
            { code_method("GetClassCode", dispid::GetClassCode, "A C++ class that calls the procedure."),
                code_call<&G::GetClassCode> },
            { code_method("GetCode", dispid::GetCode, "A C++ function that calls the procedure."),
                code_call<&G::GetCode> },
            { code_method("GetScriptCode", dispid::GetScriptCode, "A Lua function that calls the procedure."),
                code_call<&G::GetScriptCode> },
            { { .name = "GetHeader",
                  .id = dispid::GetHeader,
                  .kind = InvokeKind::Method,
                  .result = T::Text,
                  .params = { { .name = "package", .type = T::Text } },
                  .help = "The package's declaration." },
                [](G& g, A a) { return Variant(g.GetHeader(a[0].string())); } },
        },
        "Stored-procedure code generator");
    return table;
}

Dispatch& SPCodeGenerator::database() const
{
    if (!m_database)
        throw Error(errc::object_not_set, "no database: call SetDatabase first");
    return *m_database;
}

void SPCodeGenerator::SetDatabase(Ref<Dispatch> db)
{
    m_database = std::move(db);
    // The cached description came from the previous database object, so it must not answer for the
    // new one.
    m_package.reset();
    m_asked.clear();
}

ProcedureInfo SPCodeGenerator::procedure(StringView package, StringView name, std::int32_t overload)
{
    // One GetSPCode run asks for each ticked procedure once, so a procedure asked for again
    // begins a new run: the package is read anew then, and a package reloaded since the last run
    // is not answered from its old description.
    std::pair<String, std::int32_t> asked { String(name), overload };
    bool new_run = !m_package || m_package->name() != package || m_asked.contains(asked);
    if (new_run) {
        m_package.reset();
        m_asked.clear();
        m_package.emplace(database(), package);
    }
    m_asked.insert(std::move(asked));
    return m_package->procedure(name, overload);
}

String SPCodeGenerator::GetClassCode(StringView package, StringView procedure, std::int32_t overload)
{
    return from_utf8(cpp_class(this->procedure(package, procedure, overload)));
}

String SPCodeGenerator::GetCode(StringView package, StringView procedure, std::int32_t overload)
{
    return from_utf8(cpp_function(this->procedure(package, procedure, overload)));
}

String SPCodeGenerator::GetScriptCode(StringView package, StringView procedure, std::int32_t overload)
{
    return from_utf8(lua_function(this->procedure(package, procedure, overload)));
}

String SPCodeGenerator::GetHeader(StringView package)
{
    // Goes straight to the database: it neither uses the cached description nor affects when the
    // next one is read.
    return package_header(database(), package);
}

const TypeLibraryInfo& type_library()
{
    // The same interface info serves as the class's default interface and as the library's
    // interface entry.
    static const TypeLibraryInfo library { .name = std::string(kLibraryName),
        .id = kTypeLibraryId,
        .coclasses = { CoClassInfo { .name = std::string(kClassName),
            .clsid = kClassId,
            .default_interface = &SPCodeGenerator::dispatch_table().info(),
            .help = "Stored-procedure code generator" } },
        .interfaces = { &SPCodeGenerator::dispatch_table().info() },
        .help = "VynTree stored-procedure code generator" };
    return library;
}

}
