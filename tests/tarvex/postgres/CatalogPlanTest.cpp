// Every catalog query of the backend reaches pg_class, pg_proc, pg_constraint and the catalogs
// that grow with them only through an index, looked up by a value it is given: so its cost follows
// what it shows, however large the database.
//
// What shows it on a small catalog, where the planner would read every catalog whole: each query
// is planned as a generic plan (its values stay parameters) with sequential scans, hash joins and
// merge joins disabled. A sequential scan that remains has no index to take instead; an index scan
// whose condition does not fix the index's leading columns up to one that is given a parameter or
// a value of an outer row reads the whole index, which is a sequential scan too. Neither may be in
// the plan: every catalog row the query reads is then found by a lookup, which on a large catalog
// is also the plan the planner picks (the benchmarks' database of 100,000 tables shows it).

#include "Dictionary.h"
#include "PostgresSupport.h"

#include "tarvex/CatalogQueries.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tarvex::postgres::test {
namespace {

// The catalogs whose size follows the database's tables and routines.
const std::vector<std::string> kGrowing
    = { "pg_class", "pg_proc", "pg_constraint", "pg_depend", "pg_attribute", "pg_type" };

bool is_growing(const std::string& relation)
{
    return std::find(kGrowing.begin(), kGrowing.end(), relation) != kGrowing.end();
}

// The conditions a plan's Index Cond joins with AND, each without its parentheses.
std::vector<std::string> conjuncts(std::string condition)
{
    if (condition.starts_with("((") && condition.ends_with("))"))
        condition = condition.substr(1, condition.size() - 2);
    std::vector<std::string> parts;
    int depth = 0;
    std::string part;
    for (std::size_t i = 0; i < condition.size(); ++i) {
        depth += condition[i] == '(' ? 1 : condition[i] == ')' ? -1 : 0;
        if (depth == 0 && condition.compare(i, 5, " AND ") == 0) {
            parts.push_back(part);
            part.clear();
            i += 4;
            continue;
        }
        part += condition[i];
    }
    parts.push_back(part);
    for (auto& each : parts) {
        if (each.starts_with("(") && each.ends_with(")"))
            each = each.substr(1, each.size() - 2);
    }
    return parts;
}

// A value the scan is given: a parameter, or a column of an outer row (alias.column).
bool is_given(const std::string& value)
{
    static const std::regex given(R"(\$[0-9]+|(\b[a-z_][a-z0-9_]*|"[^"]+")\.[a-z_][a-z0-9_]*\b)");
    return std::regex_search(value, given);
}

// The text of every row of the last statement of `sql`, run as the cluster's owner, one line a row.
std::string owner_rows(const char* database, const std::string& sql)
{
    auto port = std::to_string(kPort);
    auto socket = cluster().socket().string();
    const char* keys[] = { "host", "port", "dbname", "user", nullptr };
    const char* values[] = { socket.c_str(), port.c_str(), database, cluster().owner.c_str(), nullptr };
    PGconn* connection = PQconnectdbParams(keys, values, 0);
    std::string text;
    PGresult* result = PQexec(connection, sql.c_str());
    if (PQresultStatus(result) != PGRES_TUPLES_OK)
        ADD_FAILURE() << PQerrorMessage(connection) << sql;
    for (int row = 0; row < PQntuples(result); ++row)
        text += std::string(PQgetvalue(result, row, 0)) + "\n";
    PQclear(result);
    PQfinish(connection);
    return text;
}

class CatalogPlan : public OwnDatabase {
protected:
    void SetUp() override
    {
        OwnDatabase::SetUp();
        ASSERT_TRUE(cluster().run_sql(kName,
            "SET ROLE tvx_own; CREATE SCHEMA tvx_own; CREATE TABLE tvx_own.orders (id integer PRIMARY KEY, "
            "customer integer CHECK (customer > 0)); CREATE SCHEMA payroll; "
            "CREATE FUNCTION payroll.pay(amount numeric) RETURNS numeric LANGUAGE sql AS 'SELECT amount';"));
        for (const auto& line : lines(owner_rows(kName,
                 "SELECT c.relname || ' ' || pg_catalog.string_agg(a.attname, ' ' ORDER BY a.attnum) "
                 "FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class c ON c.oid = i.indexrelid "
                 "JOIN pg_catalog.pg_attribute a ON a.attrelid = i.indexrelid "
                 "WHERE c.relnamespace = 'pg_catalog'::pg_catalog.regnamespace GROUP BY c.relname"))) {
            std::istringstream words(line);
            std::string index;
            words >> index;
            for (std::string column; words >> column;)
                m_index_columns[index].push_back(column);
        }
    }

    // What in the generic plan of `sql`, with `values` (SQL literals) for its parameters, reads a
    // growing catalog otherwise than by an index lookup of a given value; one line each.
    std::string unbounded_reads(const std::string& sql, const std::vector<std::string>& values)
    {
        std::string arguments;
        for (const auto& value : values)
            arguments += (arguments.empty() ? "" : ", ") + value;
        auto plan = owner_rows(kName,
            fmt::format("SET enable_seqscan = off; SET enable_hashjoin = off; SET enable_mergejoin = off; "
                        "SET plan_cache_mode = force_generic_plan; PREPARE q AS {}; "
                        "EXPLAIN (COSTS OFF) EXECUTE q{}",
                sql, values.empty() ? "" : "(" + arguments + ")"));
        EXPECT_NE(plan.find("Scan"), std::string::npos) << plan;
        return unbounded_nodes(lines(plan));
    }

private:
    static std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> found;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            auto start = line.find_first_not_of(" ->");
            if (start != std::string::npos)
                found.push_back(line.substr(start));
        }
        return found;
    }

    std::string unbounded_nodes(const std::vector<std::string>& plan) const
    {
        static const std::regex seq_scan(R"(^(Parallel )?Seq Scan on ([a-z_]+))");
        static const std::regex index_scan(
            R"(^(Parallel )?(Index|Index Only|Bitmap Index) Scan (Backward )?(using|on) ([a-z_]+))");
        std::string found;
        for (std::size_t i = 0; i < plan.size(); ++i) {
            std::smatch match;
            if (std::regex_search(plan[i], match, seq_scan) && is_growing(match[2]))
                found += plan[i] + "\n";
            if (!std::regex_search(plan[i], match, index_scan))
                continue;
            auto index = match[5].str();
            auto columns = m_index_columns.find(index);
            if (columns == m_index_columns.end() || !is_growing(table_of(index)))
                continue;
            if (auto condition = index_condition(plan, i); !looks_up(columns->second, condition))
                found += plan[i] + " (" + (condition.empty() ? "no index condition" : condition) + ")\n";
        }
        return found;
    }

    // The Index Cond of the node at line `node`, empty where it has none.
    static std::string index_condition(const std::vector<std::string>& plan, std::size_t node)
    {
        for (auto i = node + 1;
             i < plan.size() && plan[i].find(':') != std::string::npos && plan[i].find(" Scan ") == std::string::npos;
             ++i) {
            if (plan[i].starts_with("Index Cond: "))
                return plan[i].substr(12);
        }
        return {};
    }

    // The condition fixes the index's columns in order by equality up to one it gives a value.
    static bool looks_up(const std::vector<std::string>& columns, const std::string& condition)
    {
        auto parts = conjuncts(condition);
        for (const auto& column : columns) {
            auto equality = std::find_if(
                parts.begin(), parts.end(), [&](const std::string& part) { return part.starts_with(column + " = "); });
            if (equality == parts.end())
                return false;
            if (is_given(equality->substr(column.size() + 3)))
                return true;
        }
        return false;
    }

    // The catalog an index of pg_catalog belongs to, by PostgreSQL's naming of them.
    std::string table_of(const std::string& index) const
    {
        for (const auto& table : kGrowing) {
            if (index.starts_with(table + "_"))
                return table;
        }
        return {};
    }

    std::map<std::string, std::vector<std::string>> m_index_columns;
};

std::string schema_oid(const char* schema)
{
    return fmt::format("'{}'::pg_catalog.regnamespace::pg_catalog.oid", schema);
}

TEST_F(CatalogPlan, EveryQueryOfTheListReadsTheGrowingCatalogsByIndexLookups)
{
    const std::map<catalog::Query, std::vector<std::string>> values = {
        { catalog::Query::Users, {} },
        { catalog::Query::Packages, {} },
        { catalog::Query::OwnPackages, { "'TVX_OWN'" } },
        { catalog::Query::Role, { "'TVX_OWN'" } },
        { catalog::Query::Tables, { "'TVX_OWN'" } },
        { catalog::Query::Columns, { "'ORDERS'", "'TVX_OWN'" } },
        { catalog::Query::Constraints, { "'ORDERS'", "'TVX_OWN'" } },
        { catalog::Query::PackageOwner, { "'PAYROLL'" } },
        { catalog::Query::PackageSource, { "'PAYROLL'" } },
    };
    for (const auto& entry : catalog::kQueries) {
        SCOPED_TRACE(vyn::to_utf8(entry.text));
        const std::string* form = dictionary::form(entry.query);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(unbounded_reads(*form, values.at(entry.query)), "");
    }
}

TEST_F(CatalogPlan, DescribingAndReadingPackagesReadTheGrowingCatalogsByIndexLookups)
{
    const std::pair<const std::string*, std::vector<std::string>> cases[] = {
        { &dictionary::describe(), { "'PAYROLL'", "NULL" } },
        { &dictionary::describe(), { "'orders'", "'TVX_OWN'" } },
        { &dictionary::routines(), { schema_oid("payroll"), "NULL" } },
        { &dictionary::routine_names(), { schema_oid("payroll") } },
        { &dictionary::call_targets(), { "'PAYROLL'", "'PAY'", "NULL" } },
        { &dictionary::is_dba(), {} },
    };
    for (const auto& [sql, values] : cases) {
        SCOPED_TRACE(*sql);
        EXPECT_EQ(unbounded_reads(*sql, values), "");
    }
}

// What the session last ran, as the server's activity view shows it: as much of the text as the
// server keeps (track_activity_query_size).
std::string last_statement_of_own_role()
{
    auto rows = owner_rows(
        "postgres", "SELECT query FROM pg_catalog.pg_stat_activity WHERE usename = 'tvx_own' AND datname = 'tvx_own'");
    return rows.empty() ? rows : rows.substr(0, rows.size() - 1);
}

// Each query of the list, sent as the control sends it, runs on the server as the backend's own
// form of it, and the same text written otherwise as it is written.
TEST_F(CatalogPlan, EveryQueryOfTheListRunsInTheBackendsOwnForm)
{
    ASSERT_TRUE(cluster().run_sql("postgres", "ALTER ROLE tvx_own SUPERUSER"));
    auto database = open();
    const std::map<catalog::Query, std::vector<vyn::String>> binds = {
        { catalog::Query::Users, {} },
        { catalog::Query::Packages, {} },
        { catalog::Query::OwnPackages, { u"TVX_OWN" } },
        { catalog::Query::Role, { u"TVX_OWN" } },
        { catalog::Query::Tables, { u"TVX_OWN" } },
        { catalog::Query::Columns, { u"ORDERS", u"TVX_OWN" } },
        { catalog::Query::Constraints, { u"ORDERS", u"ORDERS", u"TVX_OWN", u"TVX_OWN" } },
        { catalog::Query::PackageOwner, { u"PAYROLL" } },
        { catalog::Query::PackageSource, { u"PAYROLL" } },
    };
    for (const auto& entry : catalog::kQueries) {
        SCOPED_TRACE(vyn::to_utf8(entry.text));
        rows_of(database, entry.text, binds.at(entry.query));
        auto sent = last_statement_of_own_role();
        const auto& form = *dictionary::form(entry.query);
        EXPECT_GE(sent.size(), std::min<std::size_t>(form.size(), 1000));
        EXPECT_TRUE(form.starts_with(sent)) << sent;
        rows_of(database, vyn::String(entry.text) + u" ", binds.at(entry.query));
        EXPECT_FALSE(form.starts_with(last_statement_of_own_role()));
    }
}

// The check itself: a query that reads a schema's tables by pg_class's column relnamespace, which
// no index leads with, is caught, as is one that reads pg_proc whole.
TEST_F(CatalogPlan, AReadOfAWholeCatalogIsCaught)
{
    EXPECT_NE(unbounded_reads("SELECT c.relname FROM pg_catalog.pg_class c WHERE c.relnamespace = $1::pg_catalog.oid",
                  { schema_oid("tvx_own") }),
        "");
    EXPECT_NE(unbounded_reads("SELECT p.proname FROM pg_catalog.pg_proc p ORDER BY p.oid", {}), "");
    EXPECT_EQ(unbounded_reads("SELECT c.relname FROM pg_catalog.pg_class c WHERE c.oid = $1::pg_catalog.oid",
                  { "'tvx_own.orders'::pg_catalog.regclass::pg_catalog.oid" }),
        "");
}

}
}
