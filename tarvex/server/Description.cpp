#include "Description.h"

#include "Values.h"

#include "tarvex/Server.h"
#include "tarvex/ServerErrors.h"

#include <fmt/format.h>

namespace tarvex::server {

namespace {

const vyn::Guid kAttributeIid = vyn::Guid::literal("{7a1d5c30-4e2b-4c8f-9b61-3f0e2d9a7c16}");
const vyn::Guid kDescriptionIid = vyn::Guid::literal("{7a1d5c30-4e2b-4c8f-9b61-3f0e2d9a7c17}");
const vyn::Guid kListEntryIid = vyn::Guid::literal("{7a1d5c30-4e2b-4c8f-9b61-3f0e2d9a7c18}");
const vyn::Guid kListIid = vyn::Guid::literal("{7a1d5c30-4e2b-4c8f-9b61-3f0e2d9a7c19}");

vyn::Variant object(const vyn::Ref<vyn::Dispatch>& dispatch)
{
    return vyn::Variant(dispatch);
}

// Builds descriptions with the session's error log.
class Describer {
public:
    explicit Describer(std::shared_ptr<ErrorLog> log)
        : m_log(std::move(log))
    {
    }

    vyn::Ref<Attribute> attribute(std::string_view name, vyn::Variant value) const
    {
        return vyn::make<Attribute>(m_log, vyn::ascii(name), std::move(value));
    }
    static vyn::Variant text(std::string_view utf8) { return vyn::Variant(vyn::from_utf8(utf8)); }

    vyn::Ref<Description> description(std::int32_t type, std::vector<vyn::Ref<Attribute>> attributes) const
    {
        return vyn::make<Description>(m_log, type, std::move(attributes));
    }

    vyn::Ref<Description> argument(const backend::ArgumentDeclaration& declaration, std::int32_t position) const
    {
        return description(object_type::argument,
            { attribute("name", text(declaration.name)),
                attribute("IO mode", text(tarvex::mode_text(declaration.mode))),
                attribute("DataType", vyn::Variant(declaration.type_code)),
                attribute("type name", text(declaration.type_name)), attribute("position", vyn::Variant(position)),
                attribute("has default", vyn::Variant::boolean(declaration.has_default)) });
    }

    vyn::Ref<Description> subprogram(const backend::SubprogramDeclaration& declaration) const
    {
        std::vector<vyn::Ref<ListEntry>> arguments;
        std::int32_t position = 0;
        for (const auto& argument_declaration : declaration.arguments)
            arguments.push_back(entry(argument_declaration.name, argument(argument_declaration, ++position)));
        bool function = declaration.kind == backend::SubprogramDeclaration::Kind::Function;
        std::vector<vyn::Ref<Attribute>> attributes { attribute("name", text(declaration.name)),
            attribute("Arguments", object(list(std::move(arguments)))),
            attribute("returns set", vyn::Variant::boolean(declaration.returns_set)),
            attribute("has result", vyn::Variant::boolean(declaration.has_result)) };
        if (function) {
            attributes.push_back(attribute("DataType", vyn::Variant(declaration.return_code)));
            attributes.push_back(attribute("type name", text(declaration.return_type)));
        }
        return description(function ? object_type::function : object_type::procedure, std::move(attributes));
    }

    vyn::Ref<Description> package(backend::ObjectDescription object_description) const;

    vyn::Ref<ListEntry> entry(std::string_view name, vyn::Ref<Description> value) const
    {
        return vyn::make<ListEntry>(m_log, vyn::from_utf8(name), std::move(value));
    }

    vyn::Ref<DescriptionList> list(std::vector<vyn::Ref<ListEntry>> entries) const
    {
        return vyn::make<DescriptionList>(m_log, std::move(entries));
    }

private:
    std::shared_ptr<ErrorLog> m_log;
};

// Describes a package's subprograms, each when it is first asked for.
class SubprogramMaker final : public ListEntry::Maker {
public:
    SubprogramMaker(Describer describer, backend::PackageDeclaration declaration)
        : m_describer(std::move(describer))
        , m_declaration(std::move(declaration))
    {
    }

    vyn::Ref<Description> make(std::size_t position) const override
    {
        return m_describer.subprogram(m_declaration.subprogram(position));
    }

    const backend::PackageDeclaration& declaration() const noexcept { return m_declaration; }

private:
    Describer m_describer;
    backend::PackageDeclaration m_declaration;
};

vyn::Ref<Description> Describer::package(backend::ObjectDescription object_description) const
{
    auto maker = std::make_shared<const SubprogramMaker>(*this, std::move(object_description.package));
    const auto& listed = maker->declaration().subprograms;
    std::vector<vyn::Ref<ListEntry>> subprograms;
    subprograms.reserve(listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i)
        subprograms.push_back(vyn::make<ListEntry>(m_log, vyn::from_utf8(listed[i].name), maker, i));
    return description(object_type::package,
        { attribute("name", text(object_description.name)), attribute("owner", text(object_description.owner)),
            attribute("subprograms", object(list(std::move(subprograms)))) });
}

}

Attribute::Attribute(std::shared_ptr<ErrorLog> log, vyn::String name, vyn::Variant value)
    : ServerObject(std::move(log))
    , m_name(std::move(name))
    , m_value(std::move(value))
{
}

const vyn::DispatchTable<Attribute>& Attribute::dispatch_table()
{
    using T = vyn::ValueType;
    using K = vyn::InvokeKind;
    static const vyn::DispatchTable<Attribute> table("ITvxAttribute", kAttributeIid, vyn::interface_flags::dual,
        {
            { { .name = "Value",
                  .id = vyn::kDispIdValue,
                  .kind = K::PropertyGet,
                  .result = T::Variant,
                  .help = "The attribute's value" },
                [](Attribute& a, const vyn::Arguments&) { return a.value(); } },
            { { .name = "Name", .id = 1, .kind = K::PropertyGet, .result = T::Text, .help = "The attribute's name" },
                [](Attribute& a, const vyn::Arguments&) { return vyn::Variant(a.name()); } },
        },
        "An attribute of a description");
    return table;
}

Description::Description(std::shared_ptr<ErrorLog> log, std::int32_t type, std::vector<vyn::Ref<Attribute>> attributes)
    : ServerObject(std::move(log))
    , m_type(type)
    , m_attributes(std::move(attributes))
{
}

const vyn::Ref<Attribute>& Description::attribute(const vyn::String& name) const
{
    for (const auto& attribute : m_attributes) {
        if (same_name(attribute->name(), name))
            return attribute;
    }
    throw server_failure(
        server_error::unknown_attribute, fmt::format("{} (a description of type {})", vyn::to_utf8(name), m_type));
}

const vyn::DispatchTable<Description>& Description::dispatch_table()
{
    using T = vyn::ValueType;
    using K = vyn::InvokeKind;
    static const vyn::DispatchTable<Description> table("ITvxDescription", kDescriptionIid, vyn::interface_flags::dual,
        {
            { { .name = "Item",
                  .id = vyn::kDispIdValue,
                  .kind = K::PropertyGet,
                  .result = T::Object,
                  .params = { { .name = "name", .type = T::Text } },
                  .help = "The attribute of a name" },
                [](Description& d, const vyn::Arguments& a) { return object(d.attribute(a[0].string())); } },
            { { .name = "Type",
                  .id = 1,
                  .kind = K::PropertyGet,
                  .result = T::Int32,
                  .help = "The kind of object: 16 a package" },
                [](Description& d, const vyn::Arguments&) { return vyn::Variant(d.type()); } },
        },
        "The description of a schema object");
    return table;
}

ListEntry::ListEntry(std::shared_ptr<ErrorLog> log, vyn::String name, vyn::Ref<Description> value)
    : ServerObject(std::move(log))
    , m_name(std::move(name))
    , m_value(std::move(value))
{
}

ListEntry::ListEntry(
    std::shared_ptr<ErrorLog> log, vyn::String name, std::shared_ptr<const Maker> maker, std::size_t position)
    : ServerObject(std::move(log))
    , m_name(std::move(name))
    , m_maker(std::move(maker))
    , m_position(position)
{
}

const vyn::Ref<Description>& ListEntry::value()
{
    if (m_maker) {
        m_value = m_maker->make(m_position);
        m_maker.reset();
    }
    return m_value;
}

const vyn::DispatchTable<ListEntry>& ListEntry::dispatch_table()
{
    using T = vyn::ValueType;
    using K = vyn::InvokeKind;
    static const vyn::DispatchTable<ListEntry> table("ITvxListEntry", kListEntryIid, vyn::interface_flags::dual,
        {
            { { .name = "Value",
                  .id = vyn::kDispIdValue,
                  .kind = K::PropertyGet,
                  .result = T::Object,
                  .help = "The entry's description" },
                [](ListEntry& e, const vyn::Arguments&) { return object(e.value()); } },
            { { .name = "Name",
                  .id = 1,
                  .kind = K::PropertyGet,
                  .result = T::Text,
                  .help = "The described object's name" },
                [](ListEntry& e, const vyn::Arguments&) { return vyn::Variant(e.name()); } },
        },
        "An entry of a description list");
    return table;
}

DescriptionList::DescriptionList(std::shared_ptr<ErrorLog> log, std::vector<vyn::Ref<ListEntry>> entries)
    : ServerObject(std::move(log))
    , m_entries(std::move(entries))
{
}

const vyn::Ref<ListEntry>& DescriptionList::entry(std::int32_t position) const
{
    if (position < 0 || position >= count())
        throw vyn::Error(vyn::errc::subscript_out_of_range,
            fmt::format("{}: position {} of a list of {}", vyn::standard_message(vyn::errc::subscript_out_of_range),
                position, count()));
    return m_entries[static_cast<std::size_t>(position)];
}

const vyn::DispatchTable<DescriptionList>& DescriptionList::dispatch_table()
{
    using T = vyn::ValueType;
    using K = vyn::InvokeKind;
    static const vyn::DispatchTable<DescriptionList> table("ITvxDescriptionList", kListIid, vyn::interface_flags::dual,
        {
            { { .name = "Item",
                  .id = vyn::kDispIdValue,
                  .kind = K::PropertyGet,
                  .result = T::Object,
                  .params = { { .name = "position", .type = T::Int32 } },
                  .help = "The entry at a position from 0" },
                [](DescriptionList& l, const vyn::Arguments& a) { return object(l.entry(a.int32(0))); } },
            { { .name = "Count", .id = 1, .kind = K::PropertyGet, .result = T::Int32, .help = "The number of entries" },
                [](DescriptionList& l, const vyn::Arguments&) { return vyn::Variant(l.count()); } },
            { { .name = "Type", .id = 2, .kind = K::PropertyGet, .result = T::Int32, .help = "20: a list" },
                [](DescriptionList&, const vyn::Arguments&) { return vyn::Variant(object_type::list); } },
        },
        "A list of descriptions");
    return table;
}

vyn::Ref<Description> describe(const std::shared_ptr<ErrorLog>& log, backend::ObjectDescription object_description)
{
    Describer describer(log);
    using Kind = backend::ObjectDescription::Kind;
    if (object_description.kind == Kind::Package)
        return describer.package(std::move(object_description));
    return describer.description(object_description.kind == Kind::View ? object_type::view : object_type::table,
        { describer.attribute("name", Describer::text(object_description.name)),
            describer.attribute("owner", Describer::text(object_description.owner)) });
}

}
