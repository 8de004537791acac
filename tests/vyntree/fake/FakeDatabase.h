#pragma once

#include "vyn/runtime/Dispatch.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A stand-in for the database objects server's database object: canned catalog rows, package
// descriptions, a record of every query with its bind values, and failures on demand.
namespace vyn::vyntree::fake {

// The catalog queries the fake tells apart, by the views they name.
enum class Query { Users, Packages, OwnPackages, Roles, Tables, Columns, Constraints };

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

// One argument of a described procedure; a value left empty is reported as Null.
struct Argument {
    Variant name;
    Variant mode;
    Variant type;
};

struct Subprogram {
    String name;
    std::vector<Argument> arguments;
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

    // The n-th call from now (1 = the next) to CreateDynaset or Describe raises `number`.
    void fail_call(int n, std::int32_t number);
    // Every query of this kind raises `number`.
    void fail_query(Query query, std::int32_t number);

    const std::vector<QueryCall>& queries() const noexcept { return m_queries; }
    std::vector<QueryCall> take_queries() { return std::exchange(m_queries, {}); }
    const std::vector<String>& described() const noexcept { return m_described; }
    int count(Query query) const;

private:
    Variant create_dynaset(const String& sql, std::span<Variant> binds);
    Variant describe(const String& name);
    void count_call();

    std::map<std::pair<Query, std::vector<String>>, Rows> m_rows;
    std::map<String, Ref<Dispatch>> m_descriptions;
    std::map<Query, std::int32_t> m_failing_queries;
    std::optional<std::pair<int, std::int32_t>> m_failing_call;
    int m_calls = 0;
    std::vector<QueryCall> m_queries;
    std::vector<String> m_described;
};

// Description objects as Describe returns them.
Ref<Dispatch> package_description(const std::vector<Subprogram>& subprograms);
// The description of a schema object of another kind than a package.
Ref<Dispatch> object_description(std::int32_t type);

}
