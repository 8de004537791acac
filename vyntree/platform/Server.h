#pragma once

#include "vyn/runtime/Dispatch.h"

#include <string_view>

namespace vyn::vyntree {

// Raises 91 when the reference is none.
Dispatch& checked(const Ref<Dispatch>& object);

// Typed views of the database objects server's automation objects, reached late bound by
// member name as any host reaches them. Each resolves the dispatch ids it needs once.

// A column of a dynaset: Value reads the dynaset's current row.
class Field {
public:
    explicit Field(Ref<Dispatch> field);
    Variant value() const;

private:
    Ref<Dispatch> m_field;
    DispId m_value;
};

class Dynaset {
public:
    explicit Dynaset(Ref<Dispatch> dynaset);

    // RecordCount as a 16-bit count; more rows raise the overflow error.
    std::int16_t record_count() const;
    void move_first() const;
    void move_next() const;
    Field field(std::string_view name) const;

private:
    Ref<Dispatch> m_dynaset;
    DispId m_move_first;
    DispId m_move_next;
    DispId m_fields;
};

class Database {
public:
    explicit Database(Ref<Dispatch> database)
        : m_database(std::move(database))
    {
    }

    // A dynaset over the rows of `sql`, options 0, with `binds` for :1, :2, ...
    template<class... Binds>
    Dynaset create_dynaset(std::u16string_view sql, Binds... binds) const
    {
        return Dynaset(
            checked(m_database)
                .call("CreateDynaset", Variant(String(sql)), Variant(std::int32_t { 0 }), Variant(std::move(binds))...)
                .to_object());
    }
    Ref<Dispatch> describe(StringView name) const;

private:
    Ref<Dispatch> m_database;
};

// The Value of a description's attribute (the description's default member with the name).
Variant attribute_value(Dispatch& description, std::u16string_view name);
// A list description's entry at a 0-based position.
Ref<Dispatch> list_entry(Dispatch& list, std::int16_t position);

}
