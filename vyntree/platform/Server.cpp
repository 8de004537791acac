/*
 * Reads database objects through late-bound automation calls. Field and Dynaset check their object
 * and look up member ids on construction, so later calls go straight to invoke; a Database checks
 * its reference at each use instead.
 */
#include "Server.h"

namespace vyn::vyntree {

Dispatch& checked(const Ref<Dispatch>& object)
{
    if (!object)
        throw Error(errc::object_not_set);
    return *object;
}

// m_field is declared before m_value, so the id lookup already sees the moved-in reference.
Field::Field(Ref<Dispatch> field)
    : m_field(std::move(field))
    , m_value(checked(m_field).id_of("Value"))
{
}

Variant Field::value() const
{
    return m_field->invoke(m_value, InvokeKind::PropertyGet, {});
}

Dynaset::Dynaset(Ref<Dispatch> dynaset)
    : m_dynaset(std::move(dynaset))
    , m_move_first(checked(m_dynaset).id_of("MoveFirst"))
    , m_move_next(m_dynaset->id_of("MoveNext"))
    , m_fields(m_dynaset->id_of("Fields"))
{
}

std::int16_t Dynaset::record_count() const
{
    return m_dynaset->get("RecordCount").to_int16();
}

void Dynaset::move_first() const
{
    m_dynaset->invoke(m_move_first, InvokeKind::Method, {});
}

void Dynaset::move_next() const
{
    m_dynaset->invoke(m_move_next, InvokeKind::Method, {});
}

Field Dynaset::field(std::string_view name) const
{
    std::array args { Variant(ascii(name)) };
    return Field(m_dynaset->invoke(m_fields, InvokeKind::PropertyGet, args).to_object());
}

Ref<Dispatch> Database::describe(StringView name) const
{
    return checked(m_database).call("Describe", Variant(String(name))).to_object();
}

Variant attribute_value(Dispatch& description, std::u16string_view name)
{
    std::array args { Variant(String(name)) };
    auto attribute = description.invoke(kDispIdValue, InvokeKind::PropertyGet, args).to_object();
    return checked(attribute).get("Value");
}

// The entry is returned unchecked, so callers must check it before use.
Ref<Dispatch> list_entry(Dispatch& list, std::int16_t position)
{
    std::array args { Variant(position) };
    return list.invoke(kDispIdValue, InvokeKind::PropertyGet, args).to_object();
}

}
