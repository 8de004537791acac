#include "Session.h"
#include "tarvex/CatalogQueries.h"
#include "tarvex/Client.h"
#include "vyn/test/DatabaseText.h"
#include "vyn/test/TemporaryFolder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

// The ODBC backend through PostgreSQL's ODBC driver against the throwaway cluster that ./run test
// starts (TVX_PG_CLUSTER): each catalog answer is the native backend's, but for the names' case
// (ODBC shows the stored lower-case names) and the order (the driver's, by name).
namespace tarvex::odbc::test {
namespace {

using vyn::Dispatch;
using vyn::Ref;
using vyn::String;
using vyn::Variant;
using vyn::test::executed;
using vyn::test::row_lines;

constexpr const char* kDriver = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so";

class PostgresOdbc : public testing::Test {
protected:
    void SetUp() override
    {
        std::string socket = std::string(std::getenv("TVX_PG_CLUSTER")) + "/socket";
        std::ofstream(m_dir / "odbcinst.ini") << fmt::format("[PostgreSQL]\nDriver = {}\n", kDriver);
        std::ofstream(m_dir / "aliases") << fmt::format(
            "native = postgresql:///tvxd?host={0}&port=55432\n"
            "odbc = odbc:Driver=PostgreSQL;Servername={0};Port=55432;Database=tvxd\n",
            socket);
        ::setenv("TVX_ALIASES", (m_dir / "aliases").c_str(), 1);
        ::setenv("ODBCSYSINI", m_dir.path().c_str(), 1);
        ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
    }

    Ref<Dispatch> open(std::u16string_view alias, std::u16string_view connect)
    {
        return client::Session(vyn::make<server::Session>()).open_database(alias, connect);
    }

    vyn::test::TemporaryFolder m_dir;
};

// Every row of a query, the values of its first `columns` columns upper-cased and joined by "|",
// the rows sorted.
std::vector<std::string> sorted_rows(
    const Ref<Dispatch>& database, std::u16string_view sql, const std::vector<String>& binds, std::int32_t columns = 2)
{
    auto lines = row_lines(database, sql, std::vector<Variant>(binds.begin(), binds.end()), columns);
    for (auto& line : lines) {
        std::transform(line.begin(), line.end(), line.begin(),
            [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

struct Query {
    std::u16string_view sql;
    std::vector<String> binds;
};

TEST_F(PostgresOdbc, TheCatalogAnswersAsTheNativeBackendDoes)
{
    auto native = open(u"native", u"HALVO/halvo");
    auto odbc = open(u"odbc", u"halvo/halvo");
    // The users' ids differ: the native backend's are the schemas' oids.
    EXPECT_EQ(sorted_rows(odbc, u"select username, user_id from all_users", {}, 1),
        sorted_rows(native, u"select username, user_id from all_users", {}, 1));
    const Query queries[] = {
        { u"select name from all_source where type = 'PACKAGE' and line = 1", {} },
        { tarvex::catalog::kTablesQuery, { u"SCOTT" } },
        { tarvex::catalog::kTablesQuery, { u"O'HARA" } },
        { tarvex::catalog::kColumnsQuery, { u"ORDERS", u"SCOTT" } },
        { tarvex::catalog::kColumnsQuery, { u"IT'S", u"O'HARA" } },
    };
    for (const auto& query : queries) {
        SCOPED_TRACE(vyn::to_utf8(query.sql));
        EXPECT_EQ(sorted_rows(odbc, query.sql, query.binds), sorted_rows(native, query.sql, query.binds));
    }
    // PostgreSQL's information_schema shows a CHECK constraint's columns only to the table's
    // owner: HALVO sees the primary and foreign keys of SCOTT's tables, not its CHECK.
    for (const auto* table : { u"ORDERS", u"ORDER_LINES", u"DEPT" }) {
        SCOPED_TRACE(vyn::to_utf8(table));
        std::vector<String> binds { table, table, u"SCOTT", u"SCOTT" };
        auto expected = sorted_rows(native, tarvex::catalog::kConstraintsQuery, binds);
        std::erase_if(expected, [](const std::string& row) { return row.ends_with("|C|"); });
        EXPECT_EQ(sorted_rows(odbc, tarvex::catalog::kConstraintsQuery, binds), expected);
    }
}

TEST_F(PostgresOdbc, ProceduresAndFunctionsGiveWhatTheNativeBackendGives)
{
    auto native = open(u"native", u"HALVO/halvo");
    auto odbc = open(u"odbc", u"halvo/halvo");
    const std::u16string_view hostile = u"x'); DROP TABLE halvo.orders; --";
    const struct {
        std::u16string_view sql;
        std::vector<Variant> binds;
    } calls[] = {
        { u"CALL PAYROLL.ADJUST_BONUS(:1, :2, :3)", { Variant(std::int32_t { 7 }), Variant(100.5), Variant() } },
        { u"CALL PAYROLL.ADJUST_BONUS(:1, :2, :3)", { Variant(std::int32_t { -1 }), Variant::null(), Variant() } },
        { u"CALL PAYROLL.RAISE_SALARY(:1, :2)", { Variant(std::int32_t { 7 }), Variant(0.5) } },
        { u"CALL PAYROLL.LIST_STAFF(:1)", { Variant(String(hostile)) } },
        { u"CALL PAYROLL.STAFF_COUNT()", {} },
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(vyn::to_utf8(call.sql));
        EXPECT_EQ(executed(odbc, call.sql, call.binds), executed(native, call.sql, call.binds));
    }
    EXPECT_EQ(executed(odbc, u"CALL PAYROLL.ADJUST_BONUS(:1, :2, :3)",
                  { Variant(std::int32_t { 7 }), Variant(100.5), Variant() }),
        "7|107.5|bonus of 7 is 107.5|");
    EXPECT_EQ(sorted_rows(odbc, u"select count(*) from halvo.orders", {}, 1), std::vector<std::string> { "3|" });
}

}
}

// The tests run where ./run test (or CI) started the cluster and PostgreSQL's ODBC driver is
// installed. Elsewhere they skip with one line; in CI (CI set) they must run.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const char* cluster = std::getenv("TVX_PG_CLUSTER");
    if (!cluster || !std::filesystem::exists(tarvex::odbc::test::kDriver)) {
        if (std::getenv("CI")) {
            std::fputs(
                "PostgreSQL ODBC tests: no cluster (TVX_PG_CLUSTER) or no driver, and CI must run them\n", stderr);
            return 1;
        }
        std::puts("PostgreSQL ODBC tests skipped: no cluster running or no PostgreSQL ODBC driver");
        return 77;
    }
    return RUN_ALL_TESTS();
}
