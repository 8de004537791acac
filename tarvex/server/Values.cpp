#include "Values.h"

#include "ServerObject.h"
#include "tarvex/backend/Conversions.h"
#include "vyn/runtime/Error.h"

#include <fmt/format.h>

namespace tarvex::server {

vyn::Error to_error(const backend::BackendError& failure)
{
    return vyn::Error(failure.number(), failure.host_message());
}

std::vector<backend::BindValue> bind_values(std::span<const vyn::Variant> values)
{
    std::vector<backend::BindValue> binds;
    binds.reserve(values.size());
    for (const auto& value : values) {
        switch (value.type()) {
        case vyn::VarType::Empty:
            binds.emplace_back(backend::NoValue {});
            break;
        case vyn::VarType::Null:
            binds.emplace_back(std::monostate {});
            break;
        case vyn::VarType::Int16:
        case vyn::VarType::Int32:
            binds.emplace_back(value.to_int32());
            break;
        case vyn::VarType::Int64:
            binds.emplace_back(value.to_int64());
            break;
        case vyn::VarType::Float32:
        case vyn::VarType::Float64:
            binds.emplace_back(value.to_double());
            break;
        case vyn::VarType::Bool:
            binds.emplace_back(value.to_bool());
            break;
        case vyn::VarType::Text:
            binds.emplace_back(value.string());
            break;
        case vyn::VarType::Object:
            throw vyn::Error(vyn::errc::type_mismatch,
                fmt::format("{}: an object cannot be a bind value", vyn::standard_message(vyn::errc::type_mismatch)));
        }
    }
    return binds;
}

namespace {

char16_t folded(char16_t c) noexcept
{
    // Only a to z are folded; accented letters compare exactly, so é and É differ.
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

}

bool same_name(vyn::StringView a, vyn::StringView b) noexcept
{
    // Folding maps one code unit to one, so names of different lengths cannot match.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (folded(a[i]) != folded(b[i]))
            return false;
    }
    return true;
}

void read_column(const engine::Statement& statement, int column, vyn::Variant& cell)
{
    auto value = statement.cell(column);
    switch (value.type) {
    case engine::ColumnType::Integer:
        cell = backend::integer_value(value.integer);
        return;
    case engine::ColumnType::Real:
        cell = vyn::Variant(value.real);
        return;
    case engine::ColumnType::Text:
        vyn::append_utf8(cell.emplace_string(), value.text);
        return;
    case engine::ColumnType::Blob: {
        constexpr char16_t digits[] = u"0123456789ABCDEF";
        auto& hex = cell.emplace_string();
        hex.reserve(value.blob.size() * 2);
        for (auto byte : value.blob) {
            auto bits = std::to_integer<unsigned>(byte);
            hex += digits[bits >> 4];
            hex += digits[bits & 0xf];
        }
        return;
    }
    case engine::ColumnType::Null:
        break;
    }
    cell = vyn::Variant::null();
}

}
