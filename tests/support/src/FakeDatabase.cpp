#include "vyn/test/FakeDatabase.h"

#include "tarvex/ServerErrors.h"

#include <algorithm>
#include <regex>

namespace vyn::test::fake {

namespace {

using T = ValueType;
namespace server_error = tarvex::server_error;

std::string lower(std::string text)
{
    // Goes through unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 have where char is signed.
    std::transform(
        text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The bound columns each query kind must filter on, in the order of the canned rows' keys.
std::vector<std::string> filter_columns(Query query)
{
    switch (query) {
    case Query::OwnPackages:
    case Query::Tables:
        return { "owner" };
    case Query::Role:
        return { "grantee" };
    case Query::Columns:
    case Query::Constraints:
        return { "owner", "table_name" };
    case Query::PackageOwner:
    case Query::PackageSource:
        return { "name" };
    case Query::Users:
    case Query::Packages:
        return {};
    }
    return {};
}

// The columns of each query's result, there also when it has no rows.
std::vector<std::string> result_columns(Query query)
{
    switch (query) {
    case Query::Users:
        return { "USERNAME", "USER_ID" };
    case Query::Packages:
    case Query::OwnPackages:
        return { "NAME" };
    case Query::Role:
        return { "GRANTED_ROLE" };
    case Query::Tables:
        return { "TABLE_NAME" };
    case Query::Columns:
        return { "COLUMN_NAME" };
    case Query::Constraints:
        return { "COLUMN_NAME", "CONSTRAINT_TYPE" };
    case Query::PackageOwner:
        return { "OWNER" };
    case Query::PackageSource:
        return { "TEXT" };
    }
    return {};
}

// The query of the catalog list that the statement is, as sent.
Query classify(const String& sql, std::size_t binds)
{
    if (auto query = tarvex::catalog::query_of(sql, binds))
        return *query;
    throw Error(server_error::sql_error, "fake database: '" + to_utf8(sql) + "' is no query of the catalog list");
}

// Which column each placeholder is compared with: "a.owner = :3" binds :3 to owner.
std::map<std::string, String> bound_columns(const std::string& sql, std::span<Variant> binds)
{
    // Group 1 is an optional table alias with its dot, group 2 the column and group 3 the
    // placeholder's number. Only equality with the column on the left is recognised; a placeholder
    // used in another way leaves its value unused, which raises an error below.
    static const std::regex comparison(R"(([A-Za-z_][A-Za-z_0-9]*\.)?([A-Za-z_][A-Za-z_0-9]*)\s*=\s*:([0-9]+))");
    std::map<std::string, String> filter;
    // One flag per bind value, so that values no comparison refers to can be found after the scan.
    std::vector<bool> used(binds.size(), false);
    for (auto it = std::sregex_iterator(sql.begin(), sql.end(), comparison); it != std::sregex_iterator(); ++it) {
        auto position = std::stoul((*it)[3].str());
        // Placeholders count from 1 and the span from 0, so :1 reads binds[0]. With two values, :0
        // and :3 are both rejected here, before the subtraction below could index outside the
        // span.
        if (position < 1 || position > binds.size())
            throw Error(server_error::bind_mismatch, "fake database: placeholder :" + (*it)[3].str() + " has no value");
        used[position - 1] = true;
        auto value = binds[position - 1].to_string();
        // The alias is dropped, so "a.owner = :1 and c.owner = :2" gives a single owner entry.
        // That is accepted while both values have the same text; two different ones raise an
        // error, because the key has room for one value per column.
        auto [existing, added] = filter.emplace((*it)[2].str(), value);
        if (!added && existing->second != value)
            throw Error(server_error::sql_error, "fake database: " + existing->first + " bound to two values");
    }
    if (std::find(used.begin(), used.end(), false) != used.end())
        throw Error(server_error::bind_mismatch, "fake database: a bind value has no placeholder");
    return filter;
}

// A schema object's description, an attribute, a list (of objects, or of the values a call
// returns) or a list entry: each answers the members its kind has and the others raise as the
// server's objects do.
class FakeDescription final : public DispatchObject<FakeDescription> {
public:
    static const DispatchTable<FakeDescription>& dispatch_table()
    {
        using D = FakeDescription;
        // The table is a function-local static, built on the first call and shared by all
        // instances. Item carries the default member's id, so a caller can index the object
        // without naming a member.
        static const DispatchTable<D> table("FakeDescription", Guid::literal("{7d0c9b6e-1f24-4a3b-8e55-0b9f3c2a6d11}"),
            0,
            {
                { { .name = "Item",
                      .id = kDispIdValue,
                      .kind = InvokeKind::PropertyGet,
                      .result = T::Variant,
                      .params = { { .name = "index", .type = T::Variant, .optional = true } } },
                    [](D& d, const Arguments& a) { return d.item(a.size() == 0 ? Variant() : a[0]); } },
                { { .name = "Type", .id = 1, .kind = InvokeKind::PropertyGet, .result = T::Int32 },
                    [](D& d, const Arguments&) { return Variant(d.type); } },
                { { .name = "Count", .id = 2, .kind = InvokeKind::PropertyGet, .result = T::Int32 },
                    [](D& d, const Arguments&) { return Variant(static_cast<std::int32_t>(d.items.size())); } },
                { { .name = "Name", .id = 3, .kind = InvokeKind::PropertyGet, .result = T::Text },
                    [](D& d, const Arguments&) { return Variant(d.name); } },
                { { .name = "Value", .id = 4, .kind = InvokeKind::PropertyGet, .result = T::Variant },
                    [](D& d, const Arguments&) { return d.value; } },
            });
        return table;
    }

    std::int32_t type = 0;
    String name;
    // An attribute's or an entry's value; its default member too, as the server's objects have it.
    Variant value;
    // Looked up by a text index in order; the first equal name wins. Count does not include them.
    std::vector<std::pair<String, Ref<Dispatch>>> attributes;
    // Looked up by a numeric index from 0; Count reports their number.
    std::vector<Variant> items;

private:
    Variant item(const Variant& index) const
    {
        // The index's type selects the lookup: an omitted index arrives as Empty and reads the
        // default value, text finds an attribute, and everything else is converted to a position.
        switch (index.type()) {
        case VarType::Empty:
            // An Empty value means that this object has no default member to read. A value that is
            // present but has no content must therefore be stored as Null, which or_null takes
            // care of.
            if (value.is_empty())
                throw Error(errc::wrong_argument_count);
            return value;
        case VarType::Text:
            for (const auto& [attribute, object] : attributes) {
                if (attribute == index.string())
                    return Variant(object);
            }
            throw Error(server_error::unknown_attribute, "No such attribute: " + to_utf8(index.string()));
        default: {
            auto position = index.to_int32();
            // Negative positions are refused before the cast, which would turn -1 into a huge
            // unsigned number. With three items, 0 to 2 are valid.
            if (position < 0 || static_cast<std::size_t>(position) >= items.size())
                throw Error(errc::subscript_out_of_range);
            return items[static_cast<std::size_t>(position)];
        }
        }
    }
};

// Wraps a value so that it can be read either through Value or through the default member without
// an index.
Ref<FakeDescription> attribute(Variant value)
{
    auto object = make<FakeDescription>();
    object->value = std::move(value);
    return object;
}

Ref<FakeDescription> list(std::vector<Variant> items)
{
    auto object = make<FakeDescription>();
    object->items = std::move(items);
    return object;
}

// Puts each object into a Variant and hands over to the overload above, so both kinds of list
// answer Count and Item alike.
Ref<FakeDescription> list(const std::vector<Ref<Dispatch>>& objects)
{
    std::vector<Variant> items;
    for (const auto& object : objects)
        items.emplace_back(object);
    return list(std::move(items));
}

// An entry of a list: its name and the description it holds.
Ref<Dispatch> entry(String name, Ref<Dispatch> description)
{
    auto object = make<FakeDescription>();
    object->name = std::move(name);
    object->value = Variant(std::move(description));
    return object;
}

// Turns a value the test left out into Null, because reading an attribute that holds Empty through
// its default member raises an error.
Variant or_null(const Variant& value)
{
    return value.is_empty() ? Variant::null() : value;
}

// A result set with a forward cursor that MoveFirst resets. It owns its copy of the rows, so
// moving through one dynaset does not affect another opened for the same query.
class FakeDynaset final : public DispatchObject<FakeDynaset> {
public:
    static const DispatchTable<FakeDynaset>& dispatch_table()
    {
        using D = FakeDynaset;
        static const DispatchTable<D> table("FakeDynaset", Guid::literal("{7d0c9b6e-1f24-4a3b-8e55-0b9f3c2a6d12}"), 0,
            {
                { { .name = "RecordCount", .id = 1, .kind = InvokeKind::PropertyGet, .result = T::Int32 },
                    [](D& d, const Arguments&) { return Variant(static_cast<std::int32_t>(d.m_rows.values.size())); } },
                { { .name = "MoveFirst", .id = 2, .kind = InvokeKind::Method },
                    [](D& d, const Arguments&) {
                        d.m_row = 0;
                        return Variant();
                    } },
                { { .name = "MoveNext", .id = 3, .kind = InvokeKind::Method },
                    [](D& d, const Arguments&) {
                        // Moving from the last row to the end is allowed and makes EOF true; one
                        // more step raises. With two rows the second MoveNext succeeds and the
                        // third fails, and on an empty result the first one fails.
                        if (d.eof())
                            throw Error(server_error::no_current_row);
                        ++d.m_row;
                        return Variant();
                    } },
                { { .name = "EOF", .id = 4, .kind = InvokeKind::PropertyGet, .result = T::Bool },
                    [](D& d, const Arguments&) { return Variant::boolean(d.eof()); } },
                { { .name = "Fields",
                      .id = 5,
                      .kind = InvokeKind::PropertyGet,
                      .result = T::Object,
                      .params = { { .name = "name", .type = T::Variant, .optional = true } } },
                    [](D& d, const Arguments& a) { return a.size() == 0 ? d.all_fields() : d.field(a.string(0)); } },
            });
        return table;
    }

    explicit FakeDynaset(Rows rows)
        : m_rows(std::move(rows))
    {
    }

    // The cursor starts at 0, so an empty result is at its end from the beginning.
    bool eof() const noexcept { return m_row >= m_rows.values.size(); }
    const Variant& value(std::size_t column) const
    {
        if (eof())
            throw Error(server_error::no_current_row);
        // The column index is not checked here: it comes from the column list, so each row must
        // hold a value for every column.
        return m_rows.values[m_row][column];
    }

private:
    Variant field(const String& name);
    Variant all_fields();

    Rows m_rows;
    std::size_t m_row = 0;
};

// A column of a dynaset: Value reads the dynaset's current row.
class FakeField final : public DispatchObject<FakeField> {
public:
    static const DispatchTable<FakeField>& dispatch_table();

    FakeField(Ref<FakeDynaset> dynaset, std::size_t column)
        : m_dynaset(std::move(dynaset))
        , m_column(column)
    {
    }

private:
    Variant value() const;

    // Held by reference so that the dynaset outlives a caller who keeps only the field. The
    // dynaset stores no fields in return, so the two do not keep each other alive.
    Ref<FakeDynaset> m_dynaset;
    std::size_t m_column;
};

// Resolves the name to a column index once. The field it returns holds no value, so it can be
// fetched before a loop and read again after each MoveNext, and it can be fetched even when there
// are no rows.
Variant FakeDynaset::field(const String& name)
{
    for (std::size_t column = 0; column < m_rows.columns.size(); ++column) {
        if (names_equal(name, m_rows.columns[column]))
            return Variant(Ref<Dispatch>(make<FakeField>(Ref<FakeDynaset>(this), column)));
    }
    throw Error(server_error::unknown_column, "No such column in the result: " + to_utf8(name));
}

// Gives the fields in column order as a list, so they can be counted and indexed from 0 as well as
// found by name.
Variant FakeDynaset::all_fields()
{
    std::vector<Ref<Dispatch>> fields;
    for (std::size_t column = 0; column < m_rows.columns.size(); ++column)
        fields.push_back(make<FakeField>(Ref<FakeDynaset>(this), column));
    return Variant(Ref<Dispatch>(list(fields)));
}

const DispatchTable<FakeField>& FakeField::dispatch_table()
{
    static const DispatchTable<FakeField> table("FakeField", Guid::literal("{7d0c9b6e-1f24-4a3b-8e55-0b9f3c2a6d13}"), 0,
        {
            { { .name = "Value", .id = kDispIdValue, .kind = InvokeKind::PropertyGet, .result = T::Variant },
                [](FakeField& f, const Arguments&) { return f.value(); } },
        });
    return table;
}

Variant FakeField::value() const
{
    return m_dynaset->value(m_column);
}

Rows one_column(std::string column, const std::vector<String>& values)
{
    Rows rows { { std::move(column) }, {} };
    for (const auto& value : values)
        rows.values.push_back({ Variant(value) });
    return rows;
}

}

const DispatchTable<FakeDatabase>& FakeDatabase::dispatch_table()
{
    using D = FakeDatabase;
    static const DispatchTable<D> table("FakeDatabase", tarvex::kDatabaseIid, 0,
        {
            { { .name = "CreateDynaset",
                  .id = 1,
                  .kind = InvokeKind::Method,
                  .result = T::Object,
                  .params = { { .name = "sql", .type = T::Text }, { .name = "options", .type = T::Int32 } },
                  .varargs = true },
                [](D& d, const Arguments& a) {
                    // Recorded before the call runs, so calls that raise appear in the log too.
                    // The log takes the options along with the bind values, while create_dynaset
                    // gets only what follows the options: for (sql, 0, 'X') the log shows 0 and
                    // 'X', and :1 is 'X'.
                    d.record("CreateDynaset", a.string(0), a.from(1));
                    return d.create_dynaset(a.string(0), a.from(2));
                } },
            { { .name = "ExecuteSQL",
                  .id = 2,
                  .kind = InvokeKind::Method,
                  .result = T::Variant,
                  .params = { { .name = "sql", .type = T::Text } },
                  .varargs = true },
                [](D& d, const Arguments& a) {
                    d.record("ExecuteSQL", a.string(0), a.from(1));
                    // Values start right after the statement here, so the first one has position 0
                    // in call_results.
                    return d.execute_sql(a.from(1));
                } },
            { { .name = "Describe",
                  .id = 3,
                  .kind = InvokeKind::Method,
                  .result = T::Object,
                  .params = { { .name = "name", .type = T::Text } } },
                [](D& d, const Arguments& a) {
                    d.record("Describe", a.string(0), {});
                    return d.describe(a.string(0));
                } },
        });
    return table;
}

void* FakeDatabase::query_interface(const Guid& requested) noexcept
{
    // The cast to Dispatch* comes before the conversion to void*, so that the pointer is valid for
    // a caller who turns it back into a Dispatch*.
    if (requested == tarvex::kDatabaseIid)
        return static_cast<Dispatch*>(this);
    return Dispatch::query_interface(requested);
}

void FakeDatabase::set_users(const std::vector<String>& names)
{
    Rows rows { { "USERNAME", "USER_ID" }, {} };
    std::int32_t id = 0;
    // Ids are given out from 1 in the order of the names: the first user gets 1, the second 2.
    for (const auto& name : names)
        rows.values.push_back({ Variant(name), Variant(++id) });
    set_rows(Query::Users, {}, std::move(rows));
}

void FakeDatabase::set_packages(const std::vector<String>& names)
{
    set_rows(Query::Packages, {}, one_column("NAME", names));
}

void FakeDatabase::set_own_packages(const String& owner, const std::vector<String>& names)
{
    set_rows(Query::OwnPackages, { owner }, one_column("NAME", names));
}

void FakeDatabase::set_roles(const String& grantee, const std::vector<String>& roles)
{
    set_rows(Query::Role, { grantee }, one_column("GRANTED_ROLE", roles));
}

void FakeDatabase::set_tables(const String& owner, const std::vector<String>& names)
{
    set_rows(Query::Tables, { owner }, one_column("TABLE_NAME", names));
}

void FakeDatabase::set_columns(const String& owner, const String& table, const std::vector<String>& names)
{
    set_rows(Query::Columns, { owner, table }, one_column("COLUMN_NAME", names));
}

void FakeDatabase::set_constraints(
    const String& owner, const String& table, const std::vector<std::pair<String, String>>& constraints)
{
    Rows rows { { "COLUMN_NAME", "CONSTRAINT_TYPE" }, {} };
    for (const auto& [column, type] : constraints)
        rows.values.push_back({ Variant(column), Variant(type) });
    set_rows(Query::Constraints, { owner, table }, std::move(rows));
}

void FakeDatabase::set_rows(Query query, std::vector<String> filter, Rows rows)
{
    // Setting the same query and filter again replaces the earlier rows. The filter's values must
    // be in the order filter_columns gives, or no query will find them.
    m_rows[{ query, std::move(filter) }] = std::move(rows);
}

void FakeDatabase::set_description(const String& name, Ref<Dispatch> description)
{
    m_descriptions[name] = std::move(description);
}

// Fills three independent stores under the same name, so that Describe, the owner query and the
// source query agree about the package. An empty source gives a source query without rows, while
// the owner query still returns one.
void FakeDatabase::set_package(const String& name, const Package& package)
{
    set_description(name, package_description(package.subprograms, package.type));
    set_rows(Query::PackageOwner, { name }, one_column("OWNER", { package.owner }));
    set_rows(Query::PackageSource, { name }, one_column("TEXT", package.source));
}

void FakeDatabase::fail_call(int n, std::int32_t number)
{
    // Stored as an absolute call number: after three calls, fail_call(2, ...) arms the fifth. Only
    // one such failure is kept, so a second request replaces the first. It strikes once, because
    // the counter only grows.
    m_failing_call = { m_calls + n, number };
}

void FakeDatabase::fail_query(Query query, std::int32_t number)
{
    // Stays in force for all later queries of this kind; setting it again changes the number.
    m_failing_queries[query] = number;
}

int FakeDatabase::count(Query query) const
{
    // Counts the queries still held, so those already handed out by take_queries are left out.
    return static_cast<int>(
        std::count_if(m_queries.begin(), m_queries.end(), [&](const auto& call) { return call.query == query; }));
}

void FakeDatabase::count_call()
{
    // Incremented before the comparison, which makes n = 1 mean the very next call. A call that
    // fails still counts.
    ++m_calls;
    if (m_failing_call && m_failing_call->first == m_calls)
        throw Error(m_failing_call->second, kInjectedFailure);
}

Variant FakeDatabase::create_dynaset(const String& sql, std::span<Variant> binds)
{
    count_call();
    auto text = lower(to_utf8(sql));
    auto filter = bound_columns(text, binds);
    auto query = classify(sql, binds.size());
    m_queries.push_back({ sql, query, { binds.begin(), binds.end() }, filter });
    if (auto failing = m_failing_queries.find(query); failing != m_failing_queries.end())
        throw Error(failing->second, kInjectedFailure);
    std::vector<String> key;
    for (const auto& column : filter_columns(query)) {
        auto bound = filter.find(column);
        if (bound == filter.end())
            throw Error(server_error::sql_error, "fake database: " + column + " is not a bind parameter");
        key.push_back(bound->second);
    }
    auto found = m_rows.find({ query, key });
    Rows rows = found != m_rows.end() ? found->second : Rows { result_columns(query), {} };
    return Variant(Ref<Dispatch>(make<FakeDynaset>(std::move(rows))));
}

Variant FakeDatabase::describe(const String& name)
{
    count_call();
    // Noted before the lookup, so names without a description are listed as well.
    m_described.push_back(name);
    auto found = m_descriptions.find(name);
    if (found == m_descriptions.end())
        throw Error(server_error::unknown_object, "Object does not exist: " + to_utf8(name));
    return Variant(found->second);
}

Variant FakeDatabase::execute_sql(std::span<Variant> values)
{
    count_call();
    auto count = values.size();
    if (!call_results.empty())
        count = std::max(count, static_cast<std::size_t>(call_results.rbegin()->first) + 1);
    std::vector<Variant> results;
    for (std::size_t i = 0; i < count; ++i) {
        auto replaced = call_results.find(static_cast<std::int32_t>(i));
        if (replaced != call_results.end())
            results.push_back(replaced->second);
        else
            results.push_back(i < values.size() ? values[i] : Variant());
    }
    return Variant(Ref<Dispatch>(list(std::move(results))));
}

void FakeDatabase::record(std::string_view member, const String& statement, std::span<const Variant> values)
{
    std::string line = std::string(member) + " " + to_utf8(statement);
    for (const auto& value : values)
        line += " | " + text_of(value);
    m_log.push_back(std::move(line));
}

namespace {

void add_attributes(FakeDescription& description, const Attributes& more)
{
    for (const auto& [name, value] : more)
        description.attributes.emplace_back(name, attribute(value));
}

}

Ref<Dispatch> package_description(const std::vector<Subprogram>& subprograms, std::int32_t type)
{
    std::vector<Ref<Dispatch>> entries;
    for (const auto& subprogram : subprograms) {
        std::vector<Ref<Dispatch>> arguments;
        for (const auto& argument : subprogram.arguments) {
            auto details = make<FakeDescription>();
            details->attributes = { { u"name", attribute(or_null(argument.name)) },
                { u"IO mode", attribute(or_null(argument.mode)) }, { u"DataType", attribute(or_null(argument.type)) } };
            add_attributes(*details, argument.more);
            arguments.push_back(entry(
                argument.name.type() == VarType::Text ? argument.name.string() : String(), Ref<Dispatch>(details)));
        }
        auto procedure = make<FakeDescription>();
        procedure->attributes = { { u"Arguments", attribute(Variant(Ref<Dispatch>(list(arguments)))) } };
        add_attributes(*procedure, subprogram.more);
        entries.push_back(entry(subprogram.name, Ref<Dispatch>(procedure)));
    }
    auto package = make<FakeDescription>();
    package->type = type;
    package->attributes = { { u"subprograms", attribute(Variant(Ref<Dispatch>(list(entries)))) } };
    return package;
}

// Only the type is set, so asking the result for "subprograms" raises the unknown attribute error.
Ref<Dispatch> object_description(std::int32_t type)
{
    auto object = make<FakeDescription>();
    object->type = type;
    return object;
}

std::string text_of(const Variant& value)
{
    // Text is quoted so that the string '1' and the number 1 look different in the log, and Empty
    // and Null are spelled out to keep them apart from an empty string, shown as ''.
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
