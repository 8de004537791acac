#pragma once

#include "tarvex/CatalogQueries.h"
#include "tarvex/Server.h"
#include "vyn/runtime/Dispatch.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A stand-in for the database objects server's database object: canned catalog rows, package
// descriptions and sources, a record of every call with its values, and failures on demand.
// Its contract tests run the same cases against the real server, so the two cannot drift apart.
namespace vyn::test::fake {

// The catalog queries the fake answers: those of the control's and the generator's list, each
// known by its text and the number of values it binds, as the servers know them.
using Query = tarvex::catalog::Query;

// The rows of one result: column names (upper case) and one value a column per row.
struct Rows {
    std::vector<std::string> columns;
    std::vector<std::vector<Variant>> values;
};

// One CreateDynaset call as the database received it.
struct QueryCall {
    String sql;
    Query query;
    std::vector<Variant> binds;
    // Column name (without a table alias, lower case) -> the value bound to it.
    std::map<std::string, String> filter;
};

// Attributes of a description beyond the ones every description of its kind has, by name.
using Attributes = std::vector<std::pair<String, Variant>>;

// One argument of a described procedure; a value left empty is reported as Null.
struct Argument {
    Variant name;
    Variant mode;
    Variant type;
    // "type name", "has default", ...
    Attributes more = {};
};

struct Subprogram {
    String name;
    std::vector<Argument> arguments;
    // "has result", "returns set", "DataType", "type name", ...
    Attributes more = {};
};

// A package as Describe and the source queries give it.
struct Package {
    String owner;
    // Its declaration, one line an entry.
    std::vector<String> source;
    std::vector<Subprogram> subprograms;
    // The Type its description reports: a package's, unless a test wants another kind.
    std::int32_t type = tarvex::object_type::package;
};

// The description of every failure made on demand.
inline constexpr const char* kInjectedFailure = "Injected failure";

class FakeDatabase final : public DispatchObject<FakeDatabase> {
public:
    static const DispatchTable<FakeDatabase>& dispatch_table();

    void* query_interface(const Guid& requested) noexcept override;

    // Canned results. A query whose filter has no canned rows returns no rows.
    void set_users(const std::vector<String>& names);
    void set_packages(const std::vector<String>& names);
    void set_own_packages(const String& owner, const std::vector<String>& names);
    void set_roles(const String& grantee, const std::vector<String>& roles);
    void set_tables(const String& owner, const std::vector<String>& names);
    void set_columns(const String& owner, const String& table, const std::vector<String>& names);
    // Rows of (column name, constraint type), in the order the server returns them.
    void set_constraints(const String& owner, const String& table, const std::vector<std::pair<String, String>>& rows);
    void set_rows(Query query, std::vector<String> filter, Rows rows);
    void set_description(const String& name, Ref<Dispatch> description);
    // The package's description, owner and source lines.
    void set_package(const String& name, const Package& package);

    // What ExecuteSQL returns at a 0-based position instead of the value bound there (OUT values),
    // or after the bound values (a function's result).
    std::map<std::int32_t, Variant> call_results;

    // The n-th call from now (1 = the next) to CreateDynaset, Describe or ExecuteSQL raises `number`.
    void fail_call(int n, std::int32_t number);
    // Every query of this kind raises `number`.
    void fail_query(Query query, std::int32_t number);

    const std::vector<QueryCall>& queries() const noexcept { return m_queries; }
    std::vector<QueryCall> take_queries() { return std::exchange(m_queries, {}); }
    const std::vector<String>& described() const noexcept { return m_described; }
    int count(Query query) const;
    // One line per call: the member, its statement and its values ("CreateDynaset <sql> | 0 | 'X'").
    const std::vector<std::string>& log() const noexcept { return m_log; }

private:
    Variant create_dynaset(const String& sql, std::span<Variant> binds);
    Variant describe(const String& name);
    Variant execute_sql(std::span<Variant> values);
    void count_call();
    void record(std::string_view member, const String& statement, std::span<const Variant> values);

    std::map<std::pair<Query, std::vector<String>>, Rows> m_rows;
    std::map<String, Ref<Dispatch>> m_descriptions;
    std::map<Query, std::int32_t> m_failing_queries;
    std::optional<std::pair<int, std::int32_t>> m_failing_call;
    int m_calls = 0;
    std::vector<QueryCall> m_queries;
    std::vector<String> m_described;
    std::vector<std::string> m_log;
};

// Description objects as Describe returns them.
Ref<Dispatch> package_description(
    const std::vector<Subprogram>& subprograms, std::int32_t type = tarvex::object_type::package);
// The description of a schema object of another kind than a package.
Ref<Dispatch> object_description(std::int32_t type);

// A readable text of a value, for the call log: 'text', numbers, Empty, Null.
std::string text_of(const Variant& value);

}
