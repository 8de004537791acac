#include "Dynaset.h"

#include "Values.h"
#include "tarvex/ServerErrors.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace tarvex::server {

namespace {

const vyn::Guid kDynasetIid = vyn::Guid::literal("{7a1d5c30-4e2b-4c8f-9b61-3f0e2d9a7c13}");
const vyn::Guid kFieldsIid = vyn::Guid::literal("{7a1d5c30-4e2b-4c8f-9b61-3f0e2d9a7c14}");
const vyn::Guid kFieldIid = vyn::Guid::literal("{7a1d5c30-4e2b-4c8f-9b61-3f0e2d9a7c15}");

vyn::Variant object(const vyn::Ref<vyn::Dispatch>& dispatch)
{
    return vyn::Variant(dispatch);
}

}

const vyn::Variant& RowSet::value(std::size_t column)
{
    if (!rows.has(current))
        throw server_failure(server_error::no_current_row, "the dynaset is past its last row");
    return rows.cell(current, column);
}

Field::Field(std::shared_ptr<ErrorLog> log, std::shared_ptr<RowSet> rows, std::size_t column)
    : ServerObject(std::move(log))
    , m_rows(std::move(rows))
    , m_column(column)
{
}

const vyn::DispatchTable<Field>& Field::dispatch_table()
{
    using T = vyn::ValueType;
    using K = vyn::InvokeKind;
    static const vyn::DispatchTable<Field> table("ITvxField", kFieldIid, vyn::interface_flags::dual,
        {
            { { .name = "Value",
                  .id = vyn::kDispIdValue,
                  .kind = K::PropertyGet,
                  .result = T::Variant,
                  .help = "The value in the current row" },
                [](Field& f, const vyn::Arguments&) { return f.value(); } },
            { { .name = "Name", .id = 1, .kind = K::PropertyGet, .result = T::Text, .help = "The column's name" },
                [](Field& f, const vyn::Arguments&) { return vyn::Variant(f.name()); } },
        },
        "A column of a dynaset");
    return table;
}

Fields::Fields(std::shared_ptr<ErrorLog> log, const std::shared_ptr<RowSet>& rows)
    : ServerObject(log)
    , m_rows(rows)
{
    m_fields.reserve(rows->rows.columns());
    for (std::size_t i = 0; i < rows->rows.columns(); ++i)
        m_fields.push_back(vyn::make<Field>(log, rows, i));
}

const vyn::Ref<Field>& Fields::item(const vyn::Variant& key) const
{
    if (key.type() != vyn::VarType::Text) {
        auto position = key.to_int32();
        if (position < 0 || position >= count())
            throw vyn::Error(vyn::errc::subscript_out_of_range,
                fmt::format("{}: field position {} (the dynaset has {} columns)",
                    vyn::standard_message(vyn::errc::subscript_out_of_range), position, count()));
        return m_fields[static_cast<std::size_t>(position)];
    }
    const auto& name = key.string();
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (same_name(m_rows->rows.names()[i], name))
            return m_fields[i];
    }
    throw server_failure(server_error::unknown_column, vyn::to_utf8(name));
}

const vyn::DispatchTable<Fields>& Fields::dispatch_table()
{
    using T = vyn::ValueType;
    using K = vyn::InvokeKind;
    static const vyn::DispatchTable<Fields> table("ITvxFields", kFieldsIid, vyn::interface_flags::dual,
        {
            { { .name = "Item",
                  .id = vyn::kDispIdValue,
                  .kind = K::PropertyGet,
                  .result = T::Object,
                  .params = { { .name = "index", .type = T::Variant } },
                  .help = "The field of a column name (any case) or a position from 0" },
                [](Fields& f, const vyn::Arguments& a) { return object(f.item(a[0])); } },
            { { .name = "Count", .id = 1, .kind = K::PropertyGet, .result = T::Int32, .help = "The number of columns" },
                [](Fields& f, const vyn::Arguments&) { return vyn::Variant(f.count()); } },
        },
        "The fields of a dynaset");
    return table;
}

Dynaset::Dynaset(std::shared_ptr<ErrorLog> log, std::shared_ptr<RowSet> rows)
    : ServerObject(log)
    , m_rows(std::move(rows))
    , m_fields(vyn::make<Fields>(log, m_rows))
{
}

std::int32_t Dynaset::record_count()
{
    auto count = m_rows->rows.count(m_rows->current);
    return static_cast<std::int32_t>(std::min<std::size_t>(count, std::numeric_limits<std::int32_t>::max()));
}

void Dynaset::move_next()
{
    if (m_rows->rows.has(m_rows->current))
        ++m_rows->current;
}

const vyn::DispatchTable<Dynaset>& Dynaset::dispatch_table()
{
    using T = vyn::ValueType;
    using K = vyn::InvokeKind;
    static const vyn::DispatchTable<Dynaset> table("ITvxDynaset", kDynasetIid, vyn::interface_flags::dual,
        {
            { { .name = "RecordCount",
                  .id = 1,
                  .kind = K::PropertyGet,
                  .result = T::Int32,
                  .help = "The number of rows" },
                [](Dynaset& d, const vyn::Arguments&) { return vyn::Variant(d.record_count()); } },
            { { .name = "MoveFirst",
                  .id = 2,
                  .kind = K::Method,
                  .result = T::Void,
                  .help = "Makes the first row current" },
                [](Dynaset& d, const vyn::Arguments&) {
                    d.move_first();
                    return vyn::Variant();
                } },
            { { .name = "MoveNext",
                  .id = 3,
                  .kind = K::Method,
                  .result = T::Void,
                  .help = "Makes the next row current" },
                [](Dynaset& d, const vyn::Arguments&) {
                    d.move_next();
                    return vyn::Variant();
                } },
            { { .name = "EOF", .id = 4, .kind = K::PropertyGet, .result = T::Bool, .help = "True past the last row" },
                [](Dynaset& d, const vyn::Arguments&) { return vyn::Variant::boolean(d.eof()); } },
            { { .name = "Fields",
                  .id = 5,
                  .kind = K::PropertyGet,
                  .result = T::Object,
                  .params = { { .name = "index", .type = T::Variant, .optional = true } },
                  .help = "The fields; with a column name or position, that field" },
                [](Dynaset& d, const vyn::Arguments& a) {
                    if (a.size() == 0)
                        return object(d.fields());
                    return object(d.fields()->item(a[0]));
                } },
        },
        "The rows of a query");
    return table;
}

}
