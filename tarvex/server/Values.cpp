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
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

}

bool same_name(vyn::StringView a, vyn::StringView b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (folded(a[i]) != folded(b[i]))
            return false;
    }
    return true;
}

vyn::Variant column_value(const engine::Statement& statement, int column)
{
    auto cell = statement.cell(column);
    switch (cell.type) {
    case engine::ColumnType::Integer:
        return backend::integer_value(cell.integer);
    case engine::ColumnType::Real:
        return vyn::Variant(cell.real);
    case engine::ColumnType::Text:
        return vyn::Variant(vyn::from_utf8(cell.text));
    case engine::ColumnType::Blob: {
        constexpr char16_t digits[] = u"0123456789ABCDEF";
        vyn::String hex;
        hex.reserve(cell.blob.size() * 2);
        for (auto byte : cell.blob) {
            auto bits = std::to_integer<unsigned>(byte);
            hex += digits[bits >> 4];
            hex += digits[bits & 0xf];
        }
        return vyn::Variant(std::move(hex));
    }
    case engine::ColumnType::Null:
        break;
    }
    return vyn::Variant::null();
}

}
