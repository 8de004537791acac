#include "Cells.h"

#include "SqlText.h"
#include "tarvex/backend/Conversions.h"

#include <optional>

namespace tarvex::postgres {

namespace {

// bytea's text form "\x0a1b..." as upper-case hexadecimal digits, as the embedded backend gives BLOBs.
vyn::String hex_digits(std::string_view text)
{
    if (text.starts_with("\\x"))
        text.remove_prefix(2);
    vyn::String hex;
    hex.reserve(text.size());
    for (char c : text)
        hex += static_cast<char16_t>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    return hex;
}

// The value of a text of a column of type `type` where the type makes it other than that text: a
// Boolean, a number, a bytea's digits; nullopt for a text, and for a number that does not parse.
std::optional<vyn::Variant> typed_value(Oid type, std::string_view text)
{
    switch (type) {
    case oid::boolean:
        return vyn::Variant::boolean(text == "t");
    case oid::int2:
    case oid::int4:
    case oid::int8:
    case oid::object_id:
        if (auto number = backend::parsed<std::int64_t>(text))
            return backend::integer_value(*number);
        break;
    case oid::numeric:
        if (auto whole = backend::parsed<std::int64_t>(text))
            return backend::integer_value(*whole);
        [[fallthrough]];
    case oid::float4:
    case oid::float8:
        if (auto real = backend::parsed<double>(text))
            return vyn::Variant(*real);
        break;
    case oid::bytea:
        return vyn::Variant(hex_digits(text));
    default:
        break;
    }
    return std::nullopt;
}

}

void read_cell(const PGresult* result, int row, int column, vyn::Variant& cell)
{
    if (PQgetisnull(result, row, column)) {
        cell = vyn::Variant::null();
        return;
    }
    std::string_view text(PQgetvalue(result, row, column), static_cast<std::size_t>(PQgetlength(result, row, column)));
    if (auto typed = typed_value(PQftype(result, column), text))
        cell = std::move(*typed);
    else
        vyn::append_utf8(cell.emplace_string(), text);
}

vyn::Variant cell_value(const PGresult* result, int row, int column)
{
    vyn::Variant cell;
    read_cell(result, row, column, cell);
    return cell;
}

void append_row(const PGresult* result, int row, backend::CellBuffer& cells)
{
    int columns = PQnfields(result);
    for (int column = 0; column < columns; ++column)
        read_cell(result, row, column, cells.next());
}

std::vector<vyn::String> column_names(const PGresult* result)
{
    std::vector<vyn::String> names;
    int columns = PQnfields(result);
    names.reserve(static_cast<std::size_t>(columns));
    for (int column = 0; column < columns; ++column)
        names.push_back(vyn::from_utf8(PQfname(result, column)));
    return names;
}

backend::Rows rows_of(const PGresult* result, int names)
{
    backend::Rows rows { column_names(result), {}, 0 };
    int columns = PQnfields(result);
    int count = PQntuples(result);
    rows.cells.reserve(static_cast<std::size_t>(columns) * static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) {
        for (int column = 0; column < columns; ++column) {
            if (column < names && !PQgetisnull(result, row, column))
                rows.cells.push_back(vyn::Variant(vyn::from_utf8(shown_name(PQgetvalue(result, row, column)))));
            else
                rows.cells.push_back(cell_value(result, row, column));
        }
    }
    rows.count = static_cast<std::size_t>(count);
    return rows;
}

}
