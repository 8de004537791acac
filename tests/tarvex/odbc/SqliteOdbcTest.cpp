#include "Session.h"
#include "TestDatabase.h"
#include "tarvex/CatalogQueries.h"
#include "tarvex/Client.h"
#include "vyn/test/DatabaseText.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

// The ODBC backend through the SQLite ODBC driver on the schema file of an embedded database's
// user: each catalog answer is the embedded backend's on the same file, but for CHECK markers,
// which SQLite has no catalog query for. The file is one user, "main", as SQLite's SQL names it.
namespace tarvex::odbc::test {
namespace {

using vyn::Dispatch;
using vyn::Ref;
using vyn::String;
using vyn::Variant;
using vyn::test::executed;
using vyn::test::rows_of;

constexpr const char* kDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

constexpr const char* kSample = R"(
CREATE TABLE DEPT (DEPTNO INTEGER PRIMARY KEY, DNAME VARCHAR2(20));
CREATE TABLE ORDERS (ORDER_ID INTEGER PRIMARY KEY, DEPTNO INTEGER REFERENCES DEPT (DEPTNO),
    QTY INTEGER CHECK (QTY > 0), STATUS VARCHAR2(10), SHIPPED BOOLEAN);
CREATE TABLE ORDER_LINES (ORDER_ID INTEGER REFERENCES ORDERS (ORDER_ID), LINE_NO INTEGER, ITEM TEXT,
    PRIMARY KEY (ORDER_ID, LINE_NO));
CREATE TABLE ORDERXLINES (X INTEGER);
CREATE TABLE "IT'S" (ID INTEGER PRIMARY KEY, WHAT TEXT);
INSERT INTO DEPT VALUES (10, 'ACCOUNTING'), (20, 'RESEARCH');
INSERT INTO ORDERS VALUES (1, 10, 3, 'OPEN', 1), (2, 20, 1, 'SHIPPED', 0);
INSERT INTO ORDER_LINES VALUES (1, 1, 'Pencils'), (1, 2, 'Paper');
)";

class SqliteOdbc : public testing::Test {
protected:
    void SetUp() override
    {
        m_db.add_user("SCOTT", "tiger");
        m_db.run("SCOTT", kSample);
        std::filesystem::path file;
        for (const auto& entry : std::filesystem::directory_iterator(m_db.folder() / "schemas")) {
            if (entry.path().extension() == ".db")
                file = entry.path();
        }
        std::ofstream(m_db.dir() / "odbcinst.ini") << fmt::format("[SQLite3]\nDriver = {}\n", kDriver);
        std::ofstream(m_db.dir() / "aliases")
            << fmt::format("native = db\nodbc = odbc:Driver=SQLite3;Database={}\n", file.string());
        ::setenv("TVX_ALIASES", (m_db.dir() / "aliases").c_str(), 1);
        ::setenv("ODBCSYSINI", m_db.dir().c_str(), 1);
        ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
    }

    Ref<Dispatch> open(std::u16string_view alias)
    {
        return client::Session(vyn::make<server::Session>()).open_database(alias, u"SCOTT/tiger");
    }

    tarvex::test::TestDatabase m_db;
};

std::vector<Variant> texts(std::initializer_list<std::u16string_view> values)
{
    std::vector<Variant> binds(values.size());
    std::transform(values.begin(), values.end(), binds.begin(), [](auto value) { return Variant(String(value)); });
    return binds;
}

// The lines of a query's rows but those of CHECK markers.
std::string without_checks(std::string rows)
{
    std::string kept;
    for (std::size_t start = 0; start < rows.size();) {
        auto end = rows.find('\n', start) + 1;
        auto line = std::string_view(rows).substr(start, end - start);
        if (!line.ends_with("|C|\n"))
            kept += line;
        start = end;
    }
    return kept;
}

TEST_F(SqliteOdbc, TheCatalogAnswersAsTheEmbeddedBackendDoes)
{
    auto native = open(u"native");
    auto odbc = open(u"odbc");
    EXPECT_EQ(rows_of(odbc, catalog::kTablesQuery, texts({ u"MAIN" })),
        rows_of(native, catalog::kTablesQuery, texts({ u"SCOTT" })));
    for (auto table : { u"DEPT", u"ORDERS", u"ORDER_LINES", u"ORDERXLINES", u"IT'S", u"NO_SUCH_TABLE" }) {
        SCOPED_TRACE(vyn::to_utf8(table));
        EXPECT_EQ(rows_of(odbc, catalog::kColumnsQuery, texts({ table, u"MAIN" })),
            rows_of(native, catalog::kColumnsQuery, texts({ table, u"SCOTT" })));
        EXPECT_EQ(rows_of(odbc, catalog::kConstraintsQuery, texts({ table, table, u"MAIN", u"MAIN" })),
            without_checks(rows_of(native, catalog::kConstraintsQuery, texts({ table, table, u"SCOTT", u"SCOTT" }))));
    }
}

TEST_F(SqliteOdbc, TheFileIsTheOneUserMain)
{
    auto odbc = open(u"odbc");
    EXPECT_EQ(rows_of(odbc, u"select username, user_id from all_users"), "main|1|\n");
    EXPECT_EQ(rows_of(odbc, u"select name from all_source where type = 'PACKAGE' and line = 1"), "");
    // The driver answers its catalog functions for any owner: no other owner is asked of it.
    EXPECT_EQ(rows_of(odbc, catalog::kTablesQuery, texts({ u"SCOTT" })), "");
    EXPECT_EQ(rows_of(odbc, catalog::kColumnsQuery, texts({ u"ORDERS", u"SCOTT" })), "");
    EXPECT_EQ(rows_of(odbc, catalog::kConstraintsQuery, texts({ u"ORDERS", u"ORDERS", u"SCOTT", u"SCOTT" })), "");
    // A table bound in another case is found under its stored name.
    EXPECT_EQ(rows_of(odbc, catalog::kColumnsQuery, texts({ u"dept", u"main" })), "DEPTNO|\nDNAME|\n");
}

TEST_F(SqliteOdbc, TheControlsStatementsRunAndValuesAreBound)
{
    auto odbc = open(u"odbc");
    // As the control builds them, the owner written before each table.
    EXPECT_EQ(rows_of(odbc, u"SELECT ORDER_ID, QTY FROM main.ORDERS"), "1|3|\n2|1|\n");
    EXPECT_EQ(rows_of(odbc,
                  u"SELECT main.ORDERS.STATUS main_ORDERS_STATUS, main.DEPT.DNAME main_DEPT_DNAME FROM "
                  u"main.ORDERS, main.DEPT WHERE main.ORDERS.DEPTNO = main.DEPT.DEPTNO"),
        "OPEN|ACCOUNTING|\nSHIPPED|RESEARCH|\n");
    const std::u16string_view hostile = u"x' OR '1'='1";
    EXPECT_EQ(rows_of(odbc, u"select ORDER_ID from ORDERS where STATUS = :1", { Variant(String(hostile)) }), "");
    EXPECT_EQ(rows_of(odbc, u"select :1, ':1' from ORDERS where ORDER_ID = :2",
                  { Variant(String(hostile)), Variant(std::int32_t { 2 }) }),
        "x' OR '1'='1|:1|\n");
    EXPECT_EQ(executed(odbc, u"insert into ORDERS values (:1, :2, :3, :4, :5)",
                  { Variant(std::int64_t { 3 }), Variant(std::int32_t { 10 }), Variant(std::int32_t { 7 }),
                      Variant(String(hostile)), Variant::boolean(true) }),
        "1");
    // The driver gives a BOOLEAN column as SQL_BIT: a Boolean.
    EXPECT_EQ(
        rows_of(odbc, u"select QTY, SHIPPED from ORDERS where STATUS = :1", { Variant(String(hostile)) }), "7|True|\n");
    EXPECT_EQ(executed(odbc, u"delete from ORDERS where SHIPPED = :1 and ORDER_ID = :2",
                  { Variant::boolean(true), Variant(std::int32_t { 3 }) }),
        "1");
    // The database refuses what its CHECK forbids; nothing is changed.
    EXPECT_NE(vyn::test::error_of([&] {
        executed(odbc, u"update ORDERS set QTY = :1 where ORDER_ID = 1", { Variant(std::int32_t { 0 }) });
    }),
        0);
    EXPECT_EQ(rows_of(odbc, u"select QTY from ORDERS where ORDER_ID = 1"), "3|\n");
}

}
}

// The tests run where the SQLite ODBC driver is installed; elsewhere they skip with one line, and
// in CI (CI set) they must run.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (!std::filesystem::exists(tarvex::odbc::test::kDriver)) {
        if (std::getenv("CI")) {
            std::fputs("SQLite ODBC tests: no SQLite ODBC driver, and CI must run them\n", stderr);
            return 1;
        }
        std::puts("SQLite ODBC tests skipped: no SQLite ODBC driver (libsqliteodbc)");
        return 77;
    }
    return RUN_ALL_TESTS();
}
