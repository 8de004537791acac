#pragma once

// A dynaset: the rows of one query, read as it walks them, with a current row, and its fields.

#include "RowWindow.h"
#include "ServerObject.h"
#include "vyn/runtime/String.h"

#include <memory>
#include <vector>

namespace tarvex::server {

// The rows of a dynaset and its current row, shared by the dynaset and its field objects.
struct RowSet {
    explicit RowSet(RowWindow window)
        : rows(std::move(window))
    {
    }

    RowWindow rows;
    std::size_t current = 0;

    // The value of a column in the current row; raises no_current_row past the last row.
    const vyn::Variant& value(std::size_t column);
};

class Field final : public ServerObject<Field> {
public:
    Field(std::shared_ptr<ErrorLog> log, std::shared_ptr<RowSet> rows, std::size_t column);
    static const vyn::DispatchTable<Field>& dispatch_table();

    const vyn::Variant& value() const { return m_rows->value(m_column); }
    const vyn::String& name() const { return m_rows->rows.names()[m_column]; }

private:
    std::shared_ptr<RowSet> m_rows;
    std::size_t m_column = 0;
};

class Fields final : public ServerObject<Fields> {
public:
    Fields(std::shared_ptr<ErrorLog> log, const std::shared_ptr<RowSet>& rows);
    static const vyn::DispatchTable<Fields>& dispatch_table();

    // The field of a column name (without regard to case) or a position from 0.
    const vyn::Ref<Field>& item(const vyn::Variant& key) const;
    std::int32_t count() const noexcept { return static_cast<std::int32_t>(m_fields.size()); }

private:
    std::shared_ptr<const RowSet> m_rows;
    std::vector<vyn::Ref<Field>> m_fields;
};

class Dynaset final : public ServerObject<Dynaset> {
public:
    Dynaset(std::shared_ptr<ErrorLog> log, std::shared_ptr<RowSet> rows);
    static const vyn::DispatchTable<Dynaset>& dispatch_table();

    // Reads to the end the first time.
    std::int32_t record_count();
    bool eof() { return !m_rows->rows.has(m_rows->current); }
    void move_first() noexcept { m_rows->current = 0; }
    void move_next();
    const vyn::Ref<Fields>& fields() const noexcept { return m_fields; }

private:
    std::shared_ptr<RowSet> m_rows;
    vyn::Ref<Fields> m_fields;
};

}
