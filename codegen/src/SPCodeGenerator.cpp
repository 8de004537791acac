#include "vyn/codegen/SPCodeGenerator.h"

#include "vyn/codegen/Writers.h"

namespace vyn::codegen {

namespace {

MemberInfo code_method(std::string name, DispId id, std::string help)
{
    using T = ValueType;
    return { std::move(name), id, InvokeKind::Method, T::Text, { { "package", T::Text }, { "procedure", T::Text } },
        false, std::move(help) };
}

}

const DispatchTable<SPCodeGenerator>& SPCodeGenerator::dispatch_table()
{
    using T = ValueType;
    using G = SPCodeGenerator;
    using A = const Arguments&;
    static const DispatchTable<G> table("_SPCodeGenerator", kInterfaceId, interface_flags::dual,
        {
            { { "SetDatabase", dispid::SetDatabase, InvokeKind::Method, T::Void, { { "db", T::Object } }, false,
                  "Sets the database object whose packages are described." },
                [](G& g, A a) { return g.SetDatabase(a.object(0)), Variant(); } },
            { code_method("GetClassCode", dispid::GetClassCode, "A C++ class that calls the procedure."),
                [](G& g, A a) { return Variant(g.GetClassCode(a[0].string(), a[1].string())); } },
            { code_method("GetCode", dispid::GetCode, "A C++ function that calls the procedure."),
                [](G& g, A a) { return Variant(g.GetCode(a[0].string(), a[1].string())); } },
            { code_method("GetScriptCode", dispid::GetScriptCode, "A Lua function that calls the procedure."),
                [](G& g, A a) { return Variant(g.GetScriptCode(a[0].string(), a[1].string())); } },
            { { "GetHeader", dispid::GetHeader, InvokeKind::Method, T::Text, { { "package", T::Text } }, false,
                  "The package's declaration." },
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

String SPCodeGenerator::GetClassCode(StringView package, StringView procedure)
{
    return from_utf8(cpp_class(describe_procedure(database(), package, procedure)));
}

String SPCodeGenerator::GetCode(StringView package, StringView procedure)
{
    return from_utf8(cpp_function(describe_procedure(database(), package, procedure)));
}

String SPCodeGenerator::GetScriptCode(StringView package, StringView procedure)
{
    return from_utf8(lua_function(describe_procedure(database(), package, procedure)));
}

String SPCodeGenerator::GetHeader(StringView package)
{
    return package_header(database(), package);
}

const TypeLibraryInfo& type_library()
{
    static const TypeLibraryInfo library {
        std::string(kLibraryName),
        kTypeLibraryId,
        1033,
        1,
        0,
        { CoClassInfo { std::string(kClassName), kClassId, false, &SPCodeGenerator::dispatch_table().info(), nullptr,
            "Stored-procedure code generator" } },
        { &SPCodeGenerator::dispatch_table().info() },
        "VynTree stored-procedure code generator",
    };
    return library;
}

}
