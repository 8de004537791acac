#include "vyn/codegen/Procedure.h"

#include "tarvex/Client.h"
#include "tarvex/Types.h"

#include <fmt/format.h>

#include <array>

namespace vyn::codegen {

namespace {

constexpr std::string_view kOwnerQuery
    = "select owner from all_source where type = 'PACKAGE' and name = :1 and line = 1";
constexpr std::string_view kSourceQuery
    = "select text from all_source where type = 'PACKAGE' and name = :1 order by line";

using tarvex::client::attribute_value;
using tarvex::client::list_entry;

Ref<Dispatch> present(Ref<Dispatch> object, std::string_view what)
{
    if (!object)
        throw Error(errc::object_required, fmt::format("the database gave no object for {}", what));
    return object;
}

Ref<Dispatch> object_of(const Variant& value, std::string_view what)
{
    return present(value.to_object(), what);
}

Ref<Dispatch> entry_of(Dispatch& list, std::int16_t position, std::string_view what)
{
    return present(list_entry(list, position), what);
}

// One column of every row the query returns for the package name, bound as :1.
std::vector<Variant> column_of_rows(
    Dispatch& database, std::string_view sql, StringView package, std::string_view column)
{
    auto dynaset = tarvex::client::Database(Ref<Dispatch>(&database)).create_dynaset(ascii(sql), String(package));
    auto count = dynaset.record_count();
    std::vector<Variant> values;
    if (count > 0)
        dynaset.move_first();
    for (std::int32_t row = 0; row < count; ++row) {
        if (row > 0)
            dynaset.move_next();
        values.push_back(dynaset.field(column).value());
    }
    return values;
}

Error unknown_package(StringView package)
{
    return Error(errc::element_not_found, fmt::format("package not found: {}", to_utf8(package)));
}

std::vector<ArgumentInfo> arguments_of(Dispatch& subprogram)
{
    auto list = object_of(attribute_value(subprogram, u"Arguments"), "Arguments");
    auto count = list->get("Count").to_int16();
    std::vector<ArgumentInfo> arguments;
    for (std::int16_t position = 0; position < count; ++position) {
        auto entry = entry_of(*list, position, "an argument");
        auto argument = object_of(entry->invoke(kDispIdValue, InvokeKind::PropertyGet, {}), "an argument");
        ArgumentInfo info;
        info.name = attribute_value(*argument, u"name").to_string();
        info.mode_text = attribute_value(*argument, u"IO mode").to_string();
        info.mode = tarvex::mode_of(StringView(info.mode_text)).value_or(ArgumentMode::In);
        info.type_code = attribute_value(*argument, u"DataType").to_int32();
        arguments.push_back(std::move(info));
    }
    return arguments;
}

// The description of the first subprogram of the package with this name.
Ref<Dispatch> find_subprogram(Dispatch& database, StringView package, StringView procedure)
{
    auto description = object_of(database.call("Describe", Variant(String(package))), "the package");
    if (description->get("Type").to_int32() != tarvex::object_type::package)
        throw Error(errc::element_not_found, fmt::format("{} is not a package", to_utf8(package)));
    auto subprograms = object_of(attribute_value(*description, u"subprograms"), "subprograms");
    auto count = subprograms->get("Count").to_int16();
    for (std::int16_t position = 0; position < count; ++position) {
        auto entry = entry_of(*subprograms, position, "a subprogram");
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
