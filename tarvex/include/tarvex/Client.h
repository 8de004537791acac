#pragma once

#include "tarvex/Server.h"
#include "tarvex/ServerErrors.h"
#include "vyn/runtime/Dispatch.h"

#include <cstdint>
#include <string_view>

// Typed views of the server's automation objects, reached late bound by member name as any host
// reaches them: nothing here links the server. Each view resolves the dispatch ids it needs once.
namespace tarvex::client {

// Raises 91 when the reference is none.
inline vyn::Dispatch& checked(const vyn::Ref<vyn::Dispatch>& object)
{
    if (!object)
        throw vyn::Error(vyn::errc::object_not_set);
    return *object;
}

// A column of a dynaset: Value reads the dynaset's current row.
class Field {
public:
    explicit Field(vyn::Ref<vyn::Dispatch> field)
        : m_field(std::move(field))
        , m_value(checked(m_field).id_of("Value"))
    {
    }

    vyn::Variant value() const { return m_field->invoke(m_value, vyn::InvokeKind::PropertyGet, {}); }
    vyn::String name() const { return m_field->get("Name").to_string(); }

private:
    vyn::Ref<vyn::Dispatch> m_field;
    vyn::DispId m_value;
};

class Dynaset {
public:
    explicit Dynaset(vyn::Ref<vyn::Dispatch> dynaset)
        : m_dynaset(std::move(dynaset))
        , m_move_first(checked(m_dynaset).id_of("MoveFirst"))
        , m_move_next(m_dynaset->id_of("MoveNext"))
        , m_eof(m_dynaset->id_of("EOF"))
        , m_fields(m_dynaset->id_of("Fields"))
    {
    }

    std::int32_t record_count() const { return m_dynaset->get("RecordCount").to_int32(); }
    // RecordCount as a 16-bit count; more rows raise the overflow error.
    std::int16_t short_record_count() const { return m_dynaset->get("RecordCount").to_int16(); }
    bool eof() const { return m_dynaset->invoke(m_eof, vyn::InvokeKind::PropertyGet, {}).to_bool(); }
    void move_first() const { m_dynaset->invoke(m_move_first, vyn::InvokeKind::Method, {}); }
    void move_next() const { m_dynaset->invoke(m_move_next, vyn::InvokeKind::Method, {}); }

    Field field(std::string_view name) const
    {
        std::array args { vyn::Variant(vyn::ascii(name)) };
        return Field(m_dynaset->invoke(m_fields, vyn::InvokeKind::PropertyGet, args).to_object());
    }
    std::int32_t field_count() const { return fields().get("Count").to_int32(); }
    // The field at a 0-based position in the row.
    Field field_at(std::int32_t position) const
    {
        return Field(fields().get("Item", vyn::Variant(position)).to_object());
    }

private:
    vyn::Dispatch& fields() const
    {
        m_field_list = m_dynaset->invoke(m_fields, vyn::InvokeKind::PropertyGet, {}).to_object();
        return checked(m_field_list);
    }

    vyn::Ref<vyn::Dispatch> m_dynaset;
    vyn::DispId m_move_first;
    vyn::DispId m_move_next;
    vyn::DispId m_eof;
    vyn::DispId m_fields;
    mutable vyn::Ref<vyn::Dispatch> m_field_list;
};

class Database {
public:
    explicit Database(vyn::Ref<vyn::Dispatch> database)
        : m_database(std::move(database))
    {
    }

    // A dynaset over the rows of `sql`, options 0, with `binds` for :1, :2, ...
    template<class... Binds>
    Dynaset create_dynaset(vyn::StringView sql, Binds... binds) const
    {
        return Dynaset(checked(m_database)
                           .call("CreateDynaset", vyn::Variant(vyn::String(sql)), vyn::Variant(std::int32_t { 0 }),
                               vyn::Variant(std::move(binds))...)
                           .to_object());
    }
    vyn::Ref<vyn::Dispatch> describe(vyn::StringView name) const
    {
        return checked(m_database).call("Describe", vyn::Variant(vyn::String(name))).to_object();
    }

private:
    vyn::Ref<vyn::Dispatch> m_database;
};

class Session {
public:
    explicit Session(vyn::Ref<vyn::Dispatch> session)
        : m_session(std::move(session))
    {
    }

    // A database object for the alias, logged in with "user/password".
    vyn::Ref<vyn::Dispatch> open_database(vyn::StringView alias, vyn::StringView login, std::int32_t options = 0) const
    {
        return checked(m_session)
            .call("OpenDatabase", vyn::Variant(vyn::String(alias)), vyn::Variant(vyn::String(login)),
                vyn::Variant(options))
            .to_object();
    }
    std::int32_t last_error() const { return checked(m_session).get("LastServerErr").to_int32(); }
    vyn::String last_error_text() const { return checked(m_session).get("LastServerErrText").to_string(); }
    void reset_last_error() const { checked(m_session).call("LastServerErrReset"); }

private:
    vyn::Ref<vyn::Dispatch> m_session;
};

// The Value of a description's attribute (the description's default member with the name).
inline vyn::Variant attribute_value(vyn::Dispatch& description, vyn::StringView name)
{
    std::array args { vyn::Variant(vyn::String(name)) };
    auto attribute = description.invoke(vyn::kDispIdValue, vyn::InvokeKind::PropertyGet, args).to_object();
    return checked(attribute).get("Value");
}

// The Value of an attribute that a description may lack (one of an older server, or of a kind
// that has none): Empty then.
inline vyn::Variant optional_attribute_value(vyn::Dispatch& description, vyn::StringView name)
{
    try {
        return attribute_value(description, name);
    } catch (const vyn::Error& error) {
        if (error.number() != server_error::unknown_attribute)
            throw;
        return {};
    }
}

// A list description's entry at a 0-based position.
inline vyn::Ref<vyn::Dispatch> list_entry(vyn::Dispatch& list, std::int16_t position)
{
    std::array args { vyn::Variant(position) };
    return list.invoke(vyn::kDispIdValue, vyn::InvokeKind::PropertyGet, args).to_object();
}

}
