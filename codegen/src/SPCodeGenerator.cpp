/*
 * Exposes the code writers as a dispatch object. A late-bound call reaches a lambda in the
 * dispatch table, which unpacks the arguments and calls the method; the code methods then get a
 * ProcedureInfo from procedure(), hand it to a writer and convert the UTF-8 text. SetDatabase must
 * come first, since describing a package or reading its header needs m_database. The description
 * in m_package and the names in m_asked belong together and are reset together.
 */
#include "vyn/codegen/SPCodeGenerator.h"

#include "vyn/codegen/Writers.h"

namespace vyn::codegen {

namespace {

// Describes the signature the three code methods share: two texts in, package before procedure,
// and a text out. The lambdas read a[0] and a[1] in that order.
MemberInfo code_method(std::string name, DispId id, std::string help)
{
    using T = ValueType;
    return { .name = std::move(name),
        .id = id,
        .kind = InvokeKind::Method,
        .result = T::Text,
        .params = { { .name = "package", .type = T::Text }, { .name = "procedure", .type = T::Text } },
        .help = std::move(help) };
}

}

const DispatchTable<SPCodeGenerator>& SPCodeGenerator::dispatch_table()
{
    using T = ValueType;
    using G = SPCodeGenerator;
    using A = const Arguments&;
    // Built on the first call and kept for the life of the program; type_library() stores pointers
    // to its info. The SetDatabase lambda uses the comma operator to return an empty Variant after
    // a call that yields nothing.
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
                [](G& g, A a) { return Variant(g.GetClassCode(a[0].string(), a[1].string())); } },
            { code_method("GetCode", dispid::GetCode, "A C++ function that calls the procedure."),
                [](G& g, A a) { return Variant(g.GetCode(a[0].string(), a[1].string())); } },
            { code_method("GetScriptCode", dispid::GetScriptCode, "A Lua function that calls the procedure."),
                [](G& g, A a) { return Variant(g.GetScriptCode(a[0].string(), a[1].string())); } },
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

ProcedureInfo SPCodeGenerator::procedure(StringView package, StringView name)
{
    // One GetSPCode run asks for each ticked procedure once, so a name asked for again begins a
    // new run: the package is read anew then, and a package reloaded since the last run is not
    // answered from its old description.
    bool new_run = !m_package || m_package->name() != package || m_asked.contains(name);
    // Asking for A, B and then A in one package reads it twice: at the first A and at the second.
    // The set is shared by the three code methods, so GetCode followed by GetClassCode for the
    // same procedure also reads it again.
    if (new_run) {
        // Cleared before the read: if that throws, m_package stays empty and the next call starts
        // anew.
        m_package.reset();
        m_asked.clear();
        m_package.emplace(database(), package);
    }
    // Recorded before the lookup, which may throw, so repeating a request for an unknown name
    // reads the package afresh.
    m_asked.emplace(name);
    return m_package->procedure(name);
}

String SPCodeGenerator::GetClassCode(StringView package, StringView procedure)
{
    // The parameter hides the member function of the same name, hence this->.
    return from_utf8(cpp_class(this->procedure(package, procedure)));
}

String SPCodeGenerator::GetCode(StringView package, StringView procedure)
{
    return from_utf8(cpp_function(this->procedure(package, procedure)));
}

String SPCodeGenerator::GetScriptCode(StringView package, StringView procedure)
{
    return from_utf8(lua_function(this->procedure(package, procedure)));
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
