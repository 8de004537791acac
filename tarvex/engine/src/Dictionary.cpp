#include "Dictionary.h"

#include "Access.h"
#include "SchemaRead.h"
#include "tarvex/ServerErrors.h"
#include "tarvex/engine/CheckReader.h"
#include "tarvex/engine/Names.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <span>
#include <unordered_map>
#include <utility>

namespace tarvex::engine {

namespace {

// The virtual tables, their columns in key order (rank, then definition order), and the views
// over them. Names compare under Unicode's case rules, as the catalog browser upper-cases them.
enum class Kind : std::uint8_t { Tables, Views, Columns, Constraints, ConsColumns };

struct KindInfo {
    const char* name;
    const char* columns;
    // The columns a filter takes, by position; -1 where the kind has none.
    std::array<int, 3> lookup;
};

constexpr std::array<KindInfo, 5> kKinds { {
    { "tables", "rank INTEGER, seq INTEGER, owner TEXT COLLATE TVX_NAME, table_name TEXT COLLATE TVX_NAME",
        { 2, 3, -1 } },
    { "views", "rank INTEGER, seq INTEGER, owner TEXT COLLATE TVX_NAME, view_name TEXT COLLATE TVX_NAME",
        { 2, 3, -1 } },
    { "columns",
        "rank INTEGER, tseq INTEGER, column_id INTEGER, owner TEXT COLLATE TVX_NAME, table_name TEXT COLLATE TVX_NAME, "
        "column_name TEXT COLLATE TVX_NAME, data_type TEXT",
        { 3, 4, -1 } },
    { "constraints",
        "rank INTEGER, tseq INTEGER, cseq INTEGER, owner TEXT COLLATE TVX_NAME, constraint_name TEXT COLLATE TVX_NAME, "
        "constraint_type TEXT, table_name TEXT COLLATE TVX_NAME, search_condition TEXT, r_owner TEXT COLLATE TVX_NAME, "
        "r_constraint_name TEXT COLLATE TVX_NAME",
        { 3, 6, -1 } },
    { "cons_columns",
        "rank INTEGER, tseq INTEGER, cseq INTEGER, position INTEGER, owner TEXT COLLATE TVX_NAME, "
        "constraint_name TEXT COLLATE TVX_NAME, table_name TEXT COLLATE TVX_NAME, column_name TEXT COLLATE TVX_NAME",
        { 4, 6, 5 } },
} };

constexpr const char* kViews = R"sql(
CREATE TEMP VIEW all_tables AS SELECT owner, table_name FROM tvx_tables;
CREATE TEMP VIEW all_tab_columns AS
    SELECT owner, table_name, column_name, data_type, column_id FROM tvx_columns;
CREATE TEMP VIEW all_constraints AS
    SELECT owner, constraint_name, constraint_type, table_name, search_condition, r_owner, r_constraint_name
    FROM tvx_constraints;
CREATE TEMP VIEW all_cons_columns AS
    SELECT owner, constraint_name, table_name, column_name, position FROM tvx_cons_columns;
)sql";

constexpr int kOwner = 0;
constexpr int kTable = 1;
constexpr int kConstraint = 2;

bool same_name(std::string_view a, std::string_view b)
{
    return compare_names(a, b) == 0;
}

// The collation of the dictionary's name columns.
int collate_names(void*, int size_a, const void* a, int size_b, const void* b) noexcept
{
    std::string_view first(static_cast<const char*>(a), static_cast<std::size_t>(size_a));
    std::string_view second(static_cast<const char*>(b), static_cast<std::size_t>(size_b));
    try {
        return compare_names(first, second);
    } catch (...) {
        return first.compare(second);
    }
}

// The positions of named items by name, for lookups that would otherwise compare every name.
class NameIndex {
public:
    template<class Item, class Name>
    NameIndex(const std::vector<Item>& items, Name name_of)
    {
        m_entries.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            m_entries.emplace_back(name_key(name_of(items[i])), static_cast<std::uint32_t>(i));
        std::sort(m_entries.begin(), m_entries.end());
    }

    // The positions of the items named `name`, in ascending order.
    std::vector<std::uint32_t> find(std::string_view name) const
    {
        auto key = name_key(name);
        auto [first, last] = std::equal_range(m_entries.begin(), m_entries.end(), key,
            [](const auto& a, const auto& b) { return key_of(a) < key_of(b); });
        std::vector<std::uint32_t> positions;
        for (auto entry = first; entry != last; ++entry)
            positions.push_back(entry->second);
        return positions;
    }

private:
    using Entry = std::pair<std::string, std::uint32_t>;
    static std::string_view key_of(const Entry& entry) { return entry.first; }
    static std::string_view key_of(const std::string& key) { return key; }

    std::vector<Entry> m_entries;
};

struct Constraint {
    std::string name;
    const char* type = "";
    std::optional<std::string> condition;
    std::vector<std::string> columns;
    // A foreign key's: the primary or unique key it refers to, in the same schema; empty for none.
    std::string referenced_key;
};

struct Column {
    std::string name;
    std::string type;
};

struct TableDetail {
    std::vector<Column> columns;
    std::vector<Constraint> constraints;
    // Built when a statement first looks a constraint up by name.
    mutable std::optional<NameIndex> constraints_by_name;
};

// A table, or a view: all_tables and all_tab_columns list views with their columns, as a
// PostgreSQL catalog does, so that a browser shows them beside the tables.
struct TableEntry {
    std::string name;
    std::string sql;
    bool view = false;
    // Read when a statement first asks for the table's columns or constraints.
    mutable std::shared_ptr<const TableDetail> detail;
};

// One schema's tables and views as of one schema version.
struct Listing {
    std::vector<TableEntry> tables;
    std::vector<std::string> views;
    // Built when a statement first looks a table up by name.
    mutable std::optional<NameIndex> tables_by_name;
};

// The listing's tables by name, indexed when first needed.
const NameIndex& tables_by_name(const Listing& listing)
{
    if (!listing.tables_by_name)
        listing.tables_by_name.emplace(listing.tables, [](const TableEntry& t) -> std::string_view { return t.name; });
    return *listing.tables_by_name;
}

// The first table of that name, or nullptr.
const TableEntry* find_table(const Listing& listing, std::string_view name)
{
    auto found = tables_by_name(listing).find(name);
    return found.empty() ? nullptr : &listing.tables[found.front()];
}

// What the foreign keys of one table may refer to in another, read once for all of them: the
// primary key, and the unique keys when a foreign key first needs them.
struct ParentKeys {
    const TableEntry* table = nullptr;
    std::vector<std::string> primary_key;
    KeyClauses clauses;
    std::optional<std::vector<Constraint>> unique_keys;
};

}

class Dictionary::Model {
public:
    Model(Access& access, std::vector<DictionarySchema> schemas, Dictionary::Source source, Dictionary::Notice notice);

    struct Schema {
        std::string name;
        std::int64_t rank = 0;
        // kNoFile while the schema has no file to read.
        std::int64_t version = kNoFile;
        std::shared_ptr<const Listing> listing;
        // Whether the listing was checked against the schema's version since the statement began.
        bool checked = false;
    };
    static constexpr std::int64_t kNoFile = -1;

    // The schemas in rank order.
    std::vector<Schema>& schemas() noexcept { return m_schemas; }
    // A schema cannot change while a statement runs: its version is read once a statement.
    void begin_statement() noexcept
    {
        for (auto& schema : m_schemas)
            schema.checked = false;
    }
    std::shared_ptr<const Listing> listing(Schema& schema);
    const TableDetail& detail(const Schema& schema, const TableEntry& table);
    // Where the schema's definitions are read now; nullptr while it has no file.
    SchemaRead* source(const Schema& schema) { return m_source(schema.name); }

    Access& access() noexcept { return m_access; }
    void fail(EngineError failure) { m_failure = std::move(failure); }
    std::optional<EngineError> take_failure() noexcept { return std::exchange(m_failure, std::nullopt); }

private:
    std::vector<std::string> read_columns(
        SchemaRead& read, const TableEntry& table, std::vector<Column>& columns, std::vector<std::string>& primary_key);
    void read_foreign_keys(const Listing& listing, SchemaRead& read, const TableEntry& table,
        const std::vector<KeyClause>& clauses, std::vector<Constraint>& constraints);
    void read_unique_keys(SchemaRead& read, const TableEntry& table, const std::vector<KeyClause>& clauses,
        std::vector<Constraint>& constraints);
    std::string referenced_key(SchemaRead& read, ParentKeys& parent, const std::vector<std::string>& columns);
    std::optional<ParentKeys> parent_keys(SchemaRead& read, const TableEntry& parent);

    void describe(const Schema& schema, SchemaRead& read, const TableEntry& table, TableDetail& detail);

    Access& m_access;
    Dictionary::Source m_source;
    Dictionary::Notice m_notice;
    std::vector<Schema> m_schemas;
    std::optional<EngineError> m_failure;
};

Dictionary::Model::Model(
    Access& access, std::vector<DictionarySchema> schemas, Dictionary::Source source, Dictionary::Notice notice)
    : m_access(access)
    , m_source(std::move(source))
    , m_notice(std::move(notice))
{
    std::stable_sort(schemas.begin(), schemas.end(), [](const auto& a, const auto& b) { return a.rank < b.rank; });
    for (auto& schema : schemas)
        m_schemas.push_back({ std::move(schema.name), schema.rank, kNoFile, nullptr, false });
}

std::shared_ptr<const Listing> Dictionary::Model::listing(Schema& schema)
{
    if (schema.listing && schema.checked)
        return schema.listing;
    auto* read = source(schema);
    auto version = read ? read->version() : kNoFile;
    schema.checked = true;
    if (schema.listing && version == schema.version)
        return schema.listing;
    auto listing = std::make_shared<Listing>();
    while (read && read->objects().step()) {
        auto& objects = read->objects();
        bool view = objects.text(0) == "view";
        if (view)
            listing->views.push_back(objects.text(1));
        listing->tables.push_back({ objects.text(1), objects.text(2), view, nullptr });
    }
    schema.listing = std::move(listing);
    schema.version = version;
    return schema.listing;
}

namespace {

bool same_names(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) { return same_name(x, y); });
}

// The primary key's name: the one the file gives it, or one made from the table's name.
std::string primary_key_name(const TableEntry& table, const KeyClauses& keys)
{
    if (keys.primary_key && !keys.primary_key->name.empty())
        return keys.primary_key->name;
    return fmt::format("{}_PK", table.name);
}

}

const TableDetail& Dictionary::Model::detail(const Schema& schema, const TableEntry& table)
{
    if (table.detail)
        return *table.detail;
    auto detail = std::make_shared<TableDetail>();
    auto* read = source(schema);
    try {
        if (read)
            describe(schema, *read, table, *detail);
    } catch (const EngineError& failure) {
        // A virtual table whose module this server lacks, say: shown without columns.
        if (failure.number() != server_error::sql_error)
            throw;
        detail = std::make_shared<TableDetail>();
        m_notice(
            fmt::format("the table {}.{} is shown without columns: {}", schema.name, table.name, failure.message()));
    }
    table.detail = std::move(detail);
    return *table.detail;
}

void Dictionary::Model::describe(const Schema& schema, SchemaRead& read, const TableEntry& table, TableDetail& detail)
{
    std::vector<std::string> primary_key;
    auto columns = read_columns(read, table, detail.columns, primary_key);
    // A view has columns and no constraints.
    if (table.view)
        return;

    // Primary key first, then foreign keys, then checks, then unique keys, each in definition order.
    auto& constraints = detail.constraints;
    // The names the file gives its keys are kept; the others are made from the table's name.
    auto [checks, keys] = read_table_clauses(table.sql, columns);
    if (!primary_key.empty())
        constraints.push_back({ primary_key_name(table, keys), "P", std::nullopt, std::move(primary_key), {} });
    read_foreign_keys(*schema.listing, read, table, keys.foreign_keys, constraints);
    int check_number = 0;
    for (auto& check : checks) {
        auto name = check.name.empty() ? fmt::format("{}_CK{}", table.name, ++check_number) : check.name;
        constraints.push_back({ std::move(name), "C", std::move(check.expression), std::move(check.columns), {} });
    }
    read_unique_keys(read, table, keys.unique_keys, constraints);
}

// Reads the columns, and the primary key's columns in key order; returns the column names.
std::vector<std::string> Dictionary::Model::read_columns(
    SchemaRead& read, const TableEntry& table, std::vector<Column>& columns, std::vector<std::string>& primary_key)
{
    std::vector<std::string> names;
    std::vector<std::pair<std::int64_t, std::string>> key_columns;
    auto& table_info = read.columns(table.name);
    while (table_info.step()) {
        auto name = table_info.text(0);
        columns.push_back({ name, table_info.text(1) });
        if (auto position = table_info.int64(2); position > 0)
            key_columns.emplace_back(position, name);
        names.push_back(std::move(name));
    }
    std::sort(key_columns.begin(), key_columns.end());
    for (auto& [position, name] : key_columns)
        primary_key.push_back(std::move(name));
    return names;
}

void Dictionary::Model::read_foreign_keys(const Listing& listing, SchemaRead& read, const TableEntry& table,
    const std::vector<KeyClause>& clauses, std::vector<Constraint>& constraints)
{
    // SQLite numbers foreign keys from the last one defined.
    auto first = constraints.size();
    auto& foreign_keys = read.foreign_keys(table.name);
    std::int64_t current = -1;
    std::vector<std::pair<std::string, std::vector<std::string>>> referenced;
    while (foreign_keys.step()) {
        if (auto id = foreign_keys.int64(0); id != current) {
            current = id;
            constraints.push_back({ {}, "R", std::nullopt, {}, {} });
            referenced.emplace_back(foreign_keys.text(2), std::vector<std::string> {});
        }
        constraints.back().columns.push_back(foreign_keys.text(1));
        referenced.back().second.push_back(foreign_keys.text(3));
    }
    // Clauses and keys pair up in definition order when the text was read whole.
    bool paired = clauses.size() == constraints.size() - first;
    int number = 0;
    // Each referenced table is read once, however many keys refer to it; nothing for one that
    // does not exist or cannot be described.
    std::unordered_map<const TableEntry*, std::optional<ParentKeys>> parents;
    for (auto i = first; i < constraints.size(); ++i) {
        auto& key = constraints[i];
        const auto* clause = paired ? &clauses[i - first] : nullptr;
        bool given = clause && !clause->name.empty() && same_names(clause->columns, key.columns);
        key.name = given ? clause->name : fmt::format("{}_FK{}", table.name, ++number);
        const auto& [parent_name, parent_columns] = referenced[i - first];
        const auto* parent = find_table(listing, parent_name);
        if (!parent)
            continue;
        auto [entry, added] = parents.try_emplace(parent);
        if (added)
            entry->second = parent_keys(read, *parent);
        if (entry->second)
            key.referenced_key = referenced_key(read, *entry->second, parent_columns);
    }
}

// The primary key of a table foreign keys refer to and its key clauses; nothing when it cannot
// be described.
std::optional<ParentKeys> Dictionary::Model::parent_keys(SchemaRead& read, const TableEntry& parent)
{
    try {
        ParentKeys keys { &parent, {}, read_key_clauses(parent.sql), std::nullopt };
        std::vector<Column> columns;
        read_columns(read, parent, columns, keys.primary_key);
        return keys;
    } catch (const EngineError& failure) {
        if (failure.number() != server_error::sql_error)
            throw;
    }
    return std::nullopt;
}

// The key a foreign key refers to, named as detail() names it: the primary key when the foreign
// key names no columns or the key's own, else the unique key over those columns; empty for none
// (SQLite accepts a reference to any columns, and to a table that does not exist or that cannot
// be described).
std::string Dictionary::Model::referenced_key(
    SchemaRead& read, ParentKeys& parent, const std::vector<std::string>& columns)
{
    bool implicit = std::all_of(columns.begin(), columns.end(), [](const std::string& c) { return c.empty(); });
    if (implicit || same_names(columns, parent.primary_key))
        return parent.primary_key.empty() ? std::string() : primary_key_name(*parent.table, parent.clauses);
    if (!parent.unique_keys) {
        std::vector<Constraint> unique_keys;
        try {
            read_unique_keys(read, *parent.table, parent.clauses.unique_keys, unique_keys);
        } catch (const EngineError& failure) {
            if (failure.number() != server_error::sql_error)
                throw;
            unique_keys.clear();
        }
        parent.unique_keys = std::move(unique_keys);
    }
    for (const auto& unique : *parent.unique_keys) {
        if (same_names(columns, unique.columns))
            return unique.name;
    }
    return {};
}

void Dictionary::Model::read_unique_keys(SchemaRead& read, const TableEntry& table,
    const std::vector<KeyClause>& clauses, std::vector<Constraint>& constraints)
{
    std::vector<std::string> indexes;
    auto& index_list = read.unique_indexes(table.name);
    while (index_list.step())
        indexes.push_back(index_list.text(0));
    std::vector<bool> used(clauses.size());
    int number = 0;
    for (const auto& index : indexes) {
        Constraint unique { {}, "U", std::nullopt, {}, {} };
        auto& index_columns = read.index_columns(index);
        while (index_columns.step())
            unique.columns.push_back(index_columns.text(0));
        // SQLite makes no second index for a UNIQUE clause that repeats a key: match by columns.
        auto clause = std::find_if(clauses.begin(), clauses.end(), [&](const KeyClause& c) {
            return !used[static_cast<std::size_t>(&c - clauses.data())] && same_names(c.columns, unique.columns);
        });
        if (clause != clauses.end()) {
            used[static_cast<std::size_t>(clause - clauses.begin())] = true;
            unique.name = clause->name;
        }
        if (unique.name.empty())
            unique.name = fmt::format("{}_UK{}", table.name, ++number);
        constraints.push_back(std::move(unique));
    }
}

namespace {

struct Table : sqlite3_vtab {
    Dictionary::Model* model = nullptr;
    Kind kind = Kind::Tables;
};

// One row: the listing it comes from (an index into the cursor's listings), the table or view,
// the column or constraint, and the constraint column.
struct RowRef {
    std::uint32_t listing = 0;
    std::uint32_t object = 0;
    std::uint32_t item = 0;
    std::uint32_t part = 0;
};

struct Cursor : sqlite3_vtab_cursor {
    std::vector<const Dictionary::Model::Schema*> schemas;
    std::vector<std::shared_ptr<const Listing>> listings;
    std::vector<RowRef> rows;
    std::size_t position = 0;
};

Table& table_of(sqlite3_vtab_cursor* cursor)
{
    return *static_cast<Table*>(cursor->pVtab);
}

// What a filter was given: the owner, table and constraint names, each when the plan bound it.
struct Lookup {
    std::optional<std::string> names[3];

    bool matches(int which, std::string_view name) const { return !names[which] || same_name(*names[which], name); }
    bool has(int which) const { return names[which].has_value(); }
};

// The positions of `items` in the order an index on their names would walk them.
template<class Item, class Name>
std::vector<std::uint32_t> walk_order(const std::vector<Item>& items, bool by_name, Name name_of)
{
    std::vector<std::uint32_t> order(items.size());
    std::iota(order.begin(), order.end(), 0U);
    if (by_name)
        std::stable_sort(order.begin(), order.end(),
            [&](auto a, auto b) { return compare_names(name_of(items[a]), name_of(items[b])) < 0; });
    return order;
}

void add_detail_rows(Kind kind, const Lookup& lookup, const TableDetail& detail, RowRef row, std::vector<RowRef>& rows)
{
    if (kind == Kind::Columns) {
        for (row.item = 0; row.item < detail.columns.size(); ++row.item)
            rows.push_back(row);
        return;
    }
    auto name_of = [](const Constraint& c) -> std::string_view { return c.name; };
    std::vector<std::uint32_t> items;
    if (lookup.has(kConstraint)) {
        if (!detail.constraints_by_name)
            detail.constraints_by_name.emplace(detail.constraints, name_of);
        items = detail.constraints_by_name->find(*lookup.names[kConstraint]);
    } else {
        // An index on (owner, table_name, constraint_name) walks one table's constraints by name.
        items = walk_order(detail.constraints, kind == Kind::ConsColumns && lookup.has(kOwner), name_of);
    }
    for (auto item : items) {
        const auto& constraint = detail.constraints[item];
        row.item = item;
        if (kind == Kind::Constraints) {
            rows.push_back(row);
            continue;
        }
        for (row.part = 0; row.part < constraint.columns.size(); ++row.part)
            rows.push_back(row);
    }
}

void add_rows(
    Dictionary::Model& model, Kind kind, const Lookup& lookup, Dictionary::Model::Schema& schema, Cursor& cursor)
{
    auto listing = model.listing(schema);
    RowRef row { static_cast<std::uint32_t>(cursor.listings.size()), 0, 0, 0 };
    cursor.schemas.push_back(&schema);
    cursor.listings.push_back(listing);
    if (kind == Kind::Views) {
        for (row.object = 0; row.object < listing->views.size(); ++row.object) {
            if (lookup.matches(kTable, listing->views[row.object]))
                cursor.rows.push_back(row);
        }
        return;
    }
    std::vector<std::uint32_t> objects;
    if (lookup.has(kTable)) {
        objects = tables_by_name(*listing).find(*lookup.names[kTable]);
    } else {
        // An index on (owner, table_name) walks one owner's tables by name.
        objects = walk_order(listing->tables, kind != Kind::Tables && lookup.has(kOwner),
            [](const TableEntry& t) -> std::string_view { return t.name; });
    }
    for (auto object : objects) {
        const auto& table = listing->tables[object];
        row.object = object;
        if (kind == Kind::Tables)
            cursor.rows.push_back(row);
        else
            add_detail_rows(kind, lookup, model.detail(schema, table), row, cursor.rows);
    }
}

int connect(sqlite3* db, void* model, int argc, const char* const* argv, sqlite3_vtab** result, char** error)
{
    if (argc < 4)
        return SQLITE_ERROR;
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        if (std::string_view(argv[3]) != kKinds[i].name)
            continue;
        if (int rc = sqlite().declare_vtab(db, fmt::format("CREATE TABLE x({})", kKinds[i].columns).c_str()))
            return rc;
        sqlite().vtab_config(db, SQLITE_VTAB_INNOCUOUS);
        auto table = std::make_unique<Table>();
        table->model = static_cast<Dictionary::Model*>(model);
        table->kind = static_cast<Kind>(i);
        *result = table.release();
        return SQLITE_OK;
    }
    *error = sqlite().mprintf("no dictionary table %s", argv[3]);
    return SQLITE_ERROR;
}

int disconnect(sqlite3_vtab* table)
{
    delete static_cast<Table*>(table);
    return SQLITE_OK;
}

// The filters find names equal under the name collation, which NOCASE and BINARY equality imply;
// a constraint under another collation cannot narrow the rows.
bool usable_collation(sqlite3_index_info* info, int constraint)
{
    std::string_view collation = sqlite().vtab_collation(info, constraint);
    return same_name(collation, "TVX_NAME") || same_name(collation, "NOCASE") || same_name(collation, "BINARY");
}

// Under the name collation itself the filter makes the comparison SQLite would: the rows need no
// second check.
bool filter_decides(sqlite3_index_info* info, int constraint)
{
    return same_name(sqlite().vtab_collation(info, constraint), "TVX_NAME");
}

int best_index(sqlite3_vtab* vtab, sqlite3_index_info* info)
{
    const auto& lookup = kKinds[static_cast<std::size_t>(static_cast<Table*>(vtab)->kind)].lookup;
    int chosen[3] = { -1, -1, -1 };
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        if (!constraint.usable || constraint.op != SQLITE_INDEX_CONSTRAINT_EQ || constraint.iColumn < 0)
            continue;
        auto which = std::find(lookup.begin(), lookup.end(), constraint.iColumn) - lookup.begin();
        if (which < 3 && chosen[which] < 0 && usable_collation(info, i))
            chosen[which] = i;
    }
    int argument = 0;
    for (int which = 0; which < 3; ++which) {
        if (chosen[which] < 0)
            continue;
        info->idxNum |= 1 << which;
        auto& usage = info->aConstraintUsage[chosen[which]];
        usage.argvIndex = ++argument;
        // SQLite checks a constraint under another collation again.
        usage.omit = filter_decides(info, chosen[which]);
    }
    // A table's rows cost little; an owner's many; every owner's more.
    double rows = 1e6;
    if (chosen[kOwner] >= 0 || chosen[kTable] >= 0)
        rows = 1e3;
    if (chosen[kOwner] >= 0 && chosen[kTable] >= 0)
        rows = chosen[kConstraint] >= 0 ? 2 : 10;
    info->estimatedRows = static_cast<sqlite3_int64>(rows);
    info->estimatedCost = rows;
    return SQLITE_OK;
}

int open_cursor(sqlite3_vtab*, sqlite3_vtab_cursor** result)
{
    *result = new (std::nothrow) Cursor();
    return *result ? SQLITE_OK : SQLITE_NOMEM;
}

int close_cursor(sqlite3_vtab_cursor* cursor)
{
    delete static_cast<Cursor*>(cursor);
    return SQLITE_OK;
}

// The names a filter was given; nothing when one is NULL or a BLOB, which equal no name.
std::optional<Lookup> lookup_of(int mask, std::span<sqlite3_value*> arguments)
{
    Lookup lookup;
    std::size_t next = 0;
    for (int which = 0; which < 3; ++which) {
        if (!(mask & (1 << which)) || next >= arguments.size())
            continue;
        auto* value = arguments[next++];
        if (auto type = sqlite().value_type(value); type == SQLITE_NULL || type == SQLITE_BLOB)
            return std::nullopt;
        auto* text = reinterpret_cast<const char*>(sqlite().value_text(value));
        if (!text)
            throw std::bad_alloc();
        lookup.names[which] = std::string(text, static_cast<std::size_t>(sqlite().value_bytes(value)));
    }
    return lookup;
}

int filter(sqlite3_vtab_cursor* base, int mask, const char*, int argc, sqlite3_value** argv)
{
    auto& cursor = *static_cast<Cursor*>(base);
    auto& table = table_of(base);
    cursor.schemas.clear();
    cursor.listings.clear();
    cursor.rows.clear();
    cursor.position = 0;
    try {
        auto lookup = lookup_of(mask, std::span(argv, static_cast<std::size_t>(argc)));
        if (!lookup)
            return SQLITE_OK;
        InternalScope internal(table.model->access());
        for (auto& schema : table.model->schemas()) {
            if (lookup->matches(kOwner, schema.name))
                add_rows(*table.model, table.kind, *lookup, schema, cursor);
        }
        return SQLITE_OK;
    } catch (const EngineError& failure) {
        int rc = failure.sqlite_code() ? failure.sqlite_code() : SQLITE_ERROR;
        table.model->fail(failure);
        return rc;
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    }
}

int next(sqlite3_vtab_cursor* base)
{
    ++static_cast<Cursor*>(base)->position;
    return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor* base)
{
    auto& cursor = *static_cast<Cursor*>(base);
    return cursor.position >= cursor.rows.size();
}

void result_text(sqlite3_context* context, std::string_view text)
{
    sqlite().result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void result_number(sqlite3_context* context, std::uint32_t index)
{
    sqlite().result_int64(context, static_cast<sqlite3_int64>(index) + 1);
}

// rank, tseq, column_id, owner, table_name, column_name, data_type
void columns_column(sqlite3_context* context, const std::string& owner, const TableEntry& table, RowRef row, int column)
{
    const auto& entry = table.detail->columns[row.item];
    switch (column) {
    case 2:
        return result_number(context, row.item);
    case 3:
        return result_text(context, owner);
    case 4:
        return result_text(context, table.name);
    case 5:
        return result_text(context, entry.name);
    default:
        return result_text(context, entry.type);
    }
}

// rank, tseq, cseq, owner, constraint_name, constraint_type, table_name, search_condition, r_owner,
// r_constraint_name
void constraints_column(
    sqlite3_context* context, const std::string& owner, const TableEntry& table, RowRef row, int column)
{
    const auto& constraint = table.detail->constraints[row.item];
    switch (column) {
    case 2:
        return result_number(context, row.item);
    case 3:
        return result_text(context, owner);
    case 4:
        return result_text(context, constraint.name);
    case 5:
        return result_text(context, constraint.type);
    case 6:
        return result_text(context, table.name);
    case 7:
        if (constraint.condition)
            return result_text(context, *constraint.condition);
        return sqlite().result_null(context);
    case 8:
        if (constraint.referenced_key.empty())
            return sqlite().result_null(context);
        return result_text(context, owner);
    default:
        if (constraint.referenced_key.empty())
            return sqlite().result_null(context);
        return result_text(context, constraint.referenced_key);
    }
}

// rank, tseq, cseq, position, owner, constraint_name, table_name, column_name
void cons_columns_column(
    sqlite3_context* context, const std::string& owner, const TableEntry& table, RowRef row, int column)
{
    const auto& constraint = table.detail->constraints[row.item];
    switch (column) {
    case 2:
        return result_number(context, row.item);
    case 3:
        return result_number(context, row.part);
    case 4:
        return result_text(context, owner);
    case 5:
        return result_text(context, constraint.name);
    case 6:
        return result_text(context, table.name);
    default:
        return result_text(context, constraint.columns[row.part]);
    }
}

int column(sqlite3_vtab_cursor* base, sqlite3_context* context, int column)
{
    auto& cursor = *static_cast<Cursor*>(base);
    auto kind = table_of(base).kind;
    auto row = cursor.rows[cursor.position];
    const auto& schema = *cursor.schemas[row.listing];
    const auto& listing = *cursor.listings[row.listing];
    // Every kind starts with rank, the table's or view's number and, for these two, the names.
    if (column == 0)
        sqlite().result_int64(context, schema.rank);
    else if (column == 1)
        result_number(context, row.object);
    else if (kind == Kind::Views)
        result_text(context, column == 2 ? schema.name : listing.views[row.object]);
    else if (kind == Kind::Tables)
        result_text(context, column == 2 ? schema.name : listing.tables[row.object].name);
    else if (kind == Kind::Columns)
        columns_column(context, schema.name, listing.tables[row.object], row, column);
    else if (kind == Kind::Constraints)
        constraints_column(context, schema.name, listing.tables[row.object], row, column);
    else
        cons_columns_column(context, schema.name, listing.tables[row.object], row, column);
    return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor* base, sqlite3_int64* result)
{
    *result = static_cast<sqlite3_int64>(static_cast<Cursor*>(base)->position);
    return SQLITE_OK;
}

// The access rules refuse every change to the dictionary before it gets here; a table without
// this entry would be refused by SQLite before the access rules could say why.
int refuse_update(sqlite3_vtab*, int, sqlite3_value**, sqlite3_int64*)
{
    return SQLITE_READONLY;
}

constexpr sqlite3_module kModule = [] {
    sqlite3_module module {};
    module.xCreate = connect;
    module.xConnect = connect;
    module.xBestIndex = best_index;
    module.xDisconnect = disconnect;
    module.xDestroy = disconnect;
    module.xOpen = open_cursor;
    module.xClose = close_cursor;
    module.xFilter = filter;
    module.xNext = next;
    module.xEof = eof;
    module.xColumn = column;
    module.xRowid = rowid;
    module.xUpdate = refuse_update;
    return module;
}();

}

Dictionary::Dictionary(sqlite3* db, Access& access, std::vector<DictionarySchema> schemas, Source source, Notice notice)
    : m_model(std::make_unique<Model>(access, std::move(schemas), std::move(source), std::move(notice)))
{
    check(db, sqlite().create_collation_v2(db, "TVX_NAME", SQLITE_UTF8, nullptr, collate_names, nullptr));
    check(db, sqlite().create_module_v2(db, "tvx_dictionary", &kModule, m_model.get(), nullptr));
    for (const auto& kind : kKinds)
        exec(db, fmt::format("CREATE VIRTUAL TABLE temp.tvx_{0} USING tvx_dictionary({0})", kind.name).c_str());
    exec(db, kViews);
}

Dictionary::~Dictionary() = default;

void Dictionary::begin_statement() noexcept
{
    m_model->begin_statement();
}

std::optional<EngineError> Dictionary::take_failure() noexcept
{
    return m_model->take_failure();
}

}
