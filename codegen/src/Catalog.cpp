#include "vyn/codegen/Procedure.h"

#include "tarvex/CatalogQueries.h"
#include "tarvex/Client.h"
#include "tarvex/Types.h"

#include <fmt/format.h>

#include <array>

namespace vyn::codegen {

namespace {

using tarvex::catalog::kPackageOwnerQuery;
using tarvex::catalog::kPackageSourceQuery;
using tarvex::client::attribute_value;
using tarvex::client::list_entry;
using tarvex::client::optional_attribute_value;

// Turns a null reference into errc::object_required, so that callers can dereference the result at
// once.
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
    Dispatch& database, std::u16string_view sql, StringView package, std::string_view column)
{
    auto dynaset = tarvex::client::Database(Ref<Dispatch>(&database)).create_dynaset(sql, String(package));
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

// An attribute a description may lack, false then.
bool flag(Dispatch& description, StringView name)
{
    auto value = optional_attribute_value(description, name);
    return !value.is_empty() && value.to_bool();
}

String optional_text(Dispatch& description, StringView name)
{
    auto value = optional_attribute_value(description, name);
    return value.is_empty() || value.is_null() ? String() : value.to_string();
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
        info.type_name = optional_text(*argument, u"type name");
        info.has_default = flag(*argument, u"has default");
        arguments.push_back(std::move(info));
    }
    return arguments;
}

// Rows for a set-returning routine, a value where the server gives one after the arguments.
void read_result(Dispatch& subprogram, ProcedureInfo& procedure)
{
    if (flag(subprogram, u"returns set")) {
        procedure.result = CallResult::Rows;
    } else if (flag(subprogram, u"has result")) {
        procedure.result = CallResult::Value;
        procedure.result_code = attribute_value(subprogram, u"DataType").to_int32();
        procedure.result_type_name = optional_text(subprogram, u"type name");
    }
}

// The package's description, checked to be a package's.
Ref<Dispatch> package_description(Dispatch& database, StringView package)
{
    auto description = object_of(database.call("Describe", Variant(String(package))), "the package");
    if (description->get("Type").to_int32() != tarvex::object_type::package)
        throw Error(errc::element_not_found, fmt::format("{} is not a package", to_utf8(package)));
    return description;
}

}

PackageDescription::PackageDescription(Dispatch& database, StringView package)
    : m_name(package)
{
    auto owners = column_of_rows(database, kPackageOwnerQuery, package, "OWNER");
    if (owners.empty())
        throw unknown_package(package);
    m_owner = owners.front().to_string();
    auto subprograms
        = object_of(attribute_value(*package_description(database, package), u"subprograms"), "subprograms");
    auto count = subprograms->get("Count").to_int16();
    for (std::int16_t position = 0; position < count; ++position) {
        auto entry = entry_of(*subprograms, position, "a subprogram");
        m_subprograms[entry->get("Name").to_string()].push_back(entry);
    }
}

ProcedureInfo PackageDescription::procedure(StringView name, std::int32_t overload) const
{
    auto found = m_subprograms.find(name);
    if (found == m_subprograms.end())
        throw Error(errc::element_not_found,
            fmt::format("procedure not found in package {}: {}", to_utf8(m_name), to_utf8(name)));
    const auto& overloads = found->second;
    if (overload < 1 || static_cast<std::size_t>(overload) > overloads.size())
        throw Error(errc::element_not_found,
            fmt::format("package {} has {} procedures named {}, not a number {}", to_utf8(m_name), overloads.size(),
                to_utf8(name), overload));
    auto subprogram = object_of(overloads[static_cast<std::size_t>(overload - 1)]->get("Value"), "a subprogram");
    ProcedureInfo info { m_owner, m_name, String(name), arguments_of(*subprogram) };
    read_result(*subprogram, info);
    info.overload = overload;
    info.overloads = static_cast<std::int32_t>(overloads.size());
    return info;
}

String package_header(Dispatch& database, StringView package)
{
    auto lines = column_of_rows(database, kPackageSourceQuery, package, "TEXT");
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
