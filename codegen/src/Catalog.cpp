#include "vyn/codegen/Procedure.h"

#include <fmt/format.h>

#include <array>

namespace vyn::codegen {

namespace {

constexpr std::int32_t kPackageType = 16;
constexpr std::string_view kOwnerQuery
    = "select owner from all_source where type = 'PACKAGE' and name = :1 and line = 1";
constexpr std::string_view kSourceQuery
    = "select text from all_source where type = 'PACKAGE' and name = :1 order by line";

Ref<Dispatch> object_of(const Variant& value, std::string_view what)
{
    auto object = value.to_object();
    if (!object)
        throw Error(errc::object_required, fmt::format("the database gave no object for {}", what));
    return object;
}

Variant default_member(Dispatch& object, std::span<Variant> args)
{
    return object.invoke(kDispIdValue, InvokeKind::PropertyGet, args);
}

// The Value of a description's attribute, reached through its default member.
Variant attribute(Dispatch& description, std::string_view name)
{
    std::array<Variant, 1> args { Variant(ascii(name)) };
    return object_of(default_member(description, args), name)->get("Value");
}

Ref<Dispatch> list_entry(Dispatch& list, std::int32_t position, std::string_view what)
{
    std::array<Variant, 1> args { Variant(position) };
    return object_of(default_member(list, args), what);
}

// One column of every row the query returns for the package name, bound as :1.
std::vector<Variant> column_of_rows(
    Dispatch& database, std::string_view sql, StringView package, std::string_view column)
{
    auto dynaset = object_of(
        database.call("CreateDynaset", Variant(ascii(sql)), Variant(std::int32_t { 0 }), Variant(String(package))),
        "the dynaset");
    auto count = dynaset->get("RecordCount").to_int32();
    std::vector<Variant> values;
    if (count > 0)
        dynaset->call("MoveFirst");
    for (std::int32_t row = 0; row < count; ++row) {
        if (row > 0)
            dynaset->call("MoveNext");
        values.push_back(object_of(dynaset->get("Fields", Variant(ascii(column))), column)->get("Value"));
    }
    return values;
}

Error unknown_package(StringView package)
{
    return Error(errc::element_not_found, fmt::format("package not found: {}", to_utf8(package)));
}

ArgumentMode mode_of(StringView text)
{
    if (text == u"out")
        return ArgumentMode::Out;
    if (text == u"in/out")
        return ArgumentMode::InOut;
    return ArgumentMode::In;
}

std::vector<ArgumentInfo> arguments_of(Dispatch& subprogram)
{
    auto list = object_of(attribute(subprogram, "Arguments"), "Arguments");
    auto count = list->get("Count").to_int32();
    std::vector<ArgumentInfo> arguments;
    for (std::int32_t position = 0; position < count; ++position) {
        auto argument = object_of(default_member(*list_entry(*list, position, "an argument"), {}), "an argument");
        ArgumentInfo info;
        info.name = attribute(*argument, "name").to_string();
        info.mode_text = attribute(*argument, "IO mode").to_string();
        info.mode = mode_of(info.mode_text);
        info.type_code = attribute(*argument, "DataType").to_int32();
        arguments.push_back(std::move(info));
    }
    return arguments;
}

// The description of the first subprogram of the package with this name.
Ref<Dispatch> find_subprogram(Dispatch& database, StringView package, StringView procedure)
{
    auto description = object_of(database.call("Describe", Variant(String(package))), "the package");
    if (description->get("Type").to_int32() != kPackageType)
        throw Error(errc::element_not_found, fmt::format("{} is not a package", to_utf8(package)));
    auto subprograms = object_of(attribute(*description, "subprograms"), "subprograms");
    auto count = subprograms->get("Count").to_int32();
    for (std::int32_t position = 0; position < count; ++position) {
        auto entry = list_entry(*subprograms, position, "a subprogram");
        if (entry->get("Name").to_string() == procedure)
            return object_of(entry->get("Value"), "a subprogram");
    }
    throw Error(errc::element_not_found,
        fmt::format("procedure not found in package {}: {}", to_utf8(package), to_utf8(procedure)));
}

}

ProcedureInfo describe_procedure(Dispatch& database, StringView package, StringView procedure)
{
    auto owners = column_of_rows(database, kOwnerQuery, package, "OWNER");
    if (owners.empty())
        throw unknown_package(package);
    ProcedureInfo info { owners.front().to_string(), String(package), String(procedure), {} };
    info.arguments = arguments_of(*find_subprogram(database, package, procedure));
    return info;
}

String package_header(Dispatch& database, StringView package)
{
    auto lines = column_of_rows(database, kSourceQuery, package, "TEXT");
    if (lines.empty())
        throw unknown_package(package);
    String header;
    for (const auto& line : lines) {
        if (&line != &lines.front())
            header += u'\n';
        header += line.to_string();
    }
    return header;
}

}
