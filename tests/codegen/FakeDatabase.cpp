/*
 * Answers the calls a code generator makes on a database from packages held in memory, so tests
 * run without a server. Describe turns a package into nested FakeObjects: lists take a position,
 * descriptions take an attribute name, and results come wrapped in an object whose Value property
 * holds them. CreateDynaset serves two fixed queries as a one-column cursor, and ExecuteSQL echoes
 * its bound values back as a list. The three database methods write to the shared log before they
 * can fail, so rejected calls show up there too.
 */
#include "FakeDatabase.h"

#include <fmt/format.h>

namespace vyn::codegen::test {

namespace {

using T = ValueType;

constexpr std::int32_t kSqlError = 3008;
constexpr std::int32_t kUnknownObject = 3014;
constexpr std::int32_t kNoCurrentRow = 3022;

// Queries are compared with these strings character by character, so even a changed space in the
// generator's SQL ends in kSqlError until the text here follows.
constexpr std::string_view kOwnerQuery
    = "select owner from all_source where type = 'PACKAGE' and name = :1 and line = 1";
constexpr std::string_view kSourceQuery
    = "select text from all_source where type = 'PACKAGE' and name = :1 order by line";

Variant object(Ref<FakeObject> fake)
{
    return Variant(Ref<Dispatch>(std::move(fake)));
}

// Callers read the payload through the Value property, as with a field of a dynaset or an
// attribute of a description.
Variant value_object(Variant value)
{
    auto fake = make<FakeObject>();
    fake->properties["Value"] = std::move(value);
    return object(fake);
}

// A description: its default member takes an attribute name and gives the attribute.
Ref<FakeObject> description(std::map<std::string, Variant, std::less<>> attributes)
{
    auto fake = make<FakeObject>();
    // The map moves into the closure, so the description owns its attributes. Lookup is exact in
    // case and spacing: "IO mode" is found, "io mode" raises 3024.
    fake->default_member = [attributes = std::move(attributes)](const Arguments& args) {
        auto found = attributes.find(to_utf8(args[0].to_string()));
        if (found == attributes.end())
            throw Error(3024, "no such attribute");
        return value_object(found->second);
    };
    return fake;
}

Variant list(std::vector<Variant> entries)
{
    auto fake = make<FakeObject>();
    // Count has to be taken before the next statement moves the entries into the closure;
    // afterwards the vector is empty and Count would be 0.
    fake->properties["Count"] = Variant(static_cast<std::int32_t>(entries.size()));
    fake->default_member = [entries = std::move(entries)](const Arguments& args) {
        auto position = args[0].to_int32();
        // Positions start at 0, so three entries answer 0 to 2. The negative test comes first
        // because -1 cast to size_t would become a huge number.
        if (position < 0 || static_cast<std::size_t>(position) >= entries.size())
            throw Error(errc::subscript_out_of_range);
        return entries[static_cast<std::size_t>(position)];
    };
    return object(fake);
}

Variant argument_entry(const FakeArgument& argument)
{
    Variant argument_description
        = object(description({ { "name", Variant(argument.name) }, { "IO mode", Variant(argument.mode) },
            { "DataType", Variant(static_cast<std::int16_t>(argument.type_code)) } }));
    auto entry = make<FakeObject>();
    // The index is ignored: whatever position is asked for, the entry gives the same argument
    // description.
    entry->default_member = [argument_description](const Arguments&) { return argument_description; };
    return object(entry);
}

// The argument list sits two wrappers deep: the entry's Value is a description, its "Arguments"
// attribute is an object, and that object's Value is the list.
Variant subprogram_entry(const FakeSubprogram& subprogram)
{
    std::vector<Variant> arguments;
    for (const auto& argument : subprogram.arguments)
        arguments.push_back(argument_entry(argument));
    auto entry = make<FakeObject>();
    entry->properties["Name"] = Variant(subprogram.name);
    entry->properties["Value"] = object(description({ { "Arguments", list(std::move(arguments)) } }));
    return object(entry);
}

// A forward cursor over one column. m_row runs from 0 to the row count inclusive, where the count
// itself means past the end. With two rows, two MoveNext calls succeed, Fields then raises
// kNoCurrentRow, and so does a third MoveNext. With no rows, both fail from the start.
class FakeDynaset final : public DispatchObject<FakeDynaset> {
public:
    explicit FakeDynaset(std::string column, std::vector<String> rows)
        : m_column(std::move(column))
        , m_rows(std::move(rows))
    {
    }

    static const DispatchTable<FakeDynaset>& dispatch_table()
    {
        using D = FakeDynaset;
        using A = const Arguments&;
        static const DispatchTable<D> table("FakeDynaset", Guid::literal("{7d1c0a52-3b61-4f0e-9c1a-5e2b8d4f6a03}"), 0,
            {
                { { "RecordCount", 1, InvokeKind::PropertyGet, T::Int32 },
                    [](D& d, A) { return Variant(static_cast<std::int32_t>(d.m_rows.size())); } },
                { { "MoveFirst", 2, InvokeKind::Method, T::Void }, [](D& d, A) { return d.m_row = 0, Variant(); } },
                { { "MoveNext", 3, InvokeKind::Method, T::Void }, [](D& d, A) { return d.move_next(), Variant(); } },
                { { "Fields", 4, InvokeKind::PropertyGet, T::Variant, { { "name", T::Text } } },
                    [](D& d, A a) { return d.field(a.string(0)); } },
            });
        return table;
    }

private:
    void move_next()
    {
        if (m_row >= m_rows.size())
            throw Error(kNoCurrentRow, "moved past the last row");
        ++m_row;
    }
    Variant field(const String& name) const
    {
        // The column is checked before the row, so a wrong name is reported even on an empty
        // result. Case counts: "OWNER" does not match "owner".
        if (to_utf8(name) != m_column)
            throw Error(3023, "no such column");
        if (m_row >= m_rows.size())
            throw Error(kNoCurrentRow, "no current row");
        return value_object(Variant(m_rows[m_row]));
    }

    std::string m_column;
    std::vector<String> m_rows;
    std::size_t m_row = 0;
};

}

// Item is registered under kDispIdValue, which makes it the member reached when the object itself
// is called with an index. An object without a default_member answers that with member_not_found.
const DispatchTable<FakeObject>& FakeObject::dispatch_table()
{
    using O = FakeObject;
    using A = const Arguments&;
    static const DispatchTable<O> table("FakeObject", Guid::literal("{7d1c0a50-3b61-4f0e-9c1a-5e2b8d4f6a03}"), 0,
        {
            { { "Type", 1, InvokeKind::PropertyGet, T::Int32 }, [](O& o, A) { return o.property("Type"); } },
            { { "Count", 2, InvokeKind::PropertyGet, T::Int32 }, [](O& o, A) { return o.property("Count"); } },
            { { "Name", 3, InvokeKind::PropertyGet, T::Text }, [](O& o, A) { return o.property("Name"); } },
            { { "Value", 4, InvokeKind::PropertyGet, T::Variant }, [](O& o, A) { return o.property("Value"); } },
            { { "Item", kDispIdValue, InvokeKind::PropertyGet, T::Variant, { { "index", T::Variant, false, true } } },
                [](O& o, A a) {
                    if (!o.default_member)
                        throw Error(errc::member_not_found);
                    return o.default_member(a);
                } },
        });
    return table;
}

// A property that was never set raises member_not_found instead of giving an empty value, so a
// read of something the fake doesn't provide shows up at once.
Variant FakeObject::property(std::string_view name) const
{
    auto found = properties.find(name);
    if (found == properties.end())
        throw Error(errc::member_not_found);
    return found->second;
}

// The two SQL methods receive the whole argument list, since bound values follow the declared
// parameters; Describe gets just its name.
const DispatchTable<FakeDatabase>& FakeDatabase::dispatch_table()
{
    using D = FakeDatabase;
    using A = const Arguments&;
    static const DispatchTable<D> table("FakeDatabase", Guid::literal("{7d1c0a51-3b61-4f0e-9c1a-5e2b8d4f6a03}"), 0,
        {
            { { "Describe", 1, InvokeKind::Method, T::Variant, { { "name", T::Text } } },
                [](D& d, A a) { return d.Describe(a.string(0)); } },
            { { "CreateDynaset", 2, InvokeKind::Method, T::Variant, { { "sql", T::Text }, { "options", T::Int32 } },
                  true },
                [](D& d, A a) { return d.CreateDynaset(a); } },
            { { "ExecuteSQL", 3, InvokeKind::Method, T::Variant, { { "sql", T::Text } }, true },
                [](D& d, A a) { return d.ExecuteSQL(a); } },
        });
    return table;
}

Variant FakeDatabase::Describe(const String& name)
{
    log.push_back("Describe " + to_utf8(name));
    auto found = packages.find(name);
    if (found == packages.end())
        throw Error(kUnknownObject, "object does not exist");
    // Overloads stay separate entries in the order they were declared, which lets a reader pick
    // the first of a name.
    std::vector<Variant> subprograms;
    for (const auto& subprogram : found->second.subprograms)
        subprograms.push_back(subprogram_entry(subprogram));
    auto fake = description({ { "subprograms", list(std::move(subprograms)) } });
    // Type is a direct property of the description, unlike "subprograms", which is reached through
    // the default member.
    fake->properties["Type"] = Variant(found->second.type);
    return object(fake);
}

Variant FakeDatabase::CreateDynaset(const Arguments& args)
{
    record("CreateDynaset", args);
    auto sql = to_utf8(args.string(0));
    // Exactly three arguments are required: the statement, the options and the one bound package
    // name, read below as args.string(2).
    if (args.size() != 3 || (sql != kOwnerQuery && sql != kSourceQuery))
        throw Error(kSqlError, "unexpected query");
    // An unknown package is no error here: both queries then give a dynaset with no rows, as a
    // select without matches would.
    auto found = packages.find(args.string(2));
    std::vector<String> rows;
    if (found != packages.end() && sql == kOwnerQuery)
        rows.push_back(found->second.owner);
    if (found != packages.end() && sql == kSourceQuery)
        rows = found->second.source;
    return Variant(Ref<Dispatch>(make<FakeDynaset>(sql == kOwnerQuery ? "OWNER" : "TEXT", std::move(rows))));
}

// Bound values start at args[1], so argument i lands at position i - 1. With values a, b, c and
// call_results holding 9 at 2, the list is a, b, 9. A replacement at a position beyond the bound
// values is ignored.
Variant FakeDatabase::ExecuteSQL(const Arguments& args)
{
    record("ExecuteSQL", args);
    std::vector<Variant> values;
    for (std::size_t i = 1; i < args.size(); ++i) {
        auto replaced = call_results.find(static_cast<std::int32_t>(i - 1));
        values.push_back(replaced == call_results.end() ? args[i] : replaced->second);
    }
    return list(std::move(values));
}

// Values after the statement are joined with " | ": a statement S with 0 and the text PAYROLL is
// logged as "CreateDynaset S | 0 | 'PAYROLL'". Tests compare these lines literally, so the format
// is part of their expectations.
void FakeDatabase::record(std::string_view member, const Arguments& args)
{
    std::string line = fmt::format("{} {}", member, to_utf8(args.string(0)));
    for (auto& value : args.from(1))
        line += " | " + text_of(value);
    log.push_back(line);
}

// Text is quoted so that the string '5' and the number 5 look different in a log line, and Empty
// and Null stay distinguishable from text.
std::string text_of(const Variant& value)
{
    switch (value.type()) {
    case VarType::Empty:
        return "Empty";
    case VarType::Null:
        return "Null";
    case VarType::Text:
        return "'" + to_utf8(value.string()) + "'";
    case VarType::Object:
        return "object";
    default:
        return to_utf8(value.to_string());
    }
}

}
