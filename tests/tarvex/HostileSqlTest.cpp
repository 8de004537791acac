// What a logged-in user without DBA can send: functions, transaction control, oversized values,
// and files of their own whose views, triggers and columns call functions.
#include "TestDatabase.h"
#include "tarvex/ServerErrors.h"

namespace tarvex::engine {
namespace {

using test::error_message;
using test::error_number;
using test::make_sqlite_file;
using test::Rows;
using test::rows_of;

// Runs one statement as a user would: a query through query(), anything else through execute().
std::int32_t send(Connection& connection, const std::string& sql)
{
    return error_number([&] {
        try {
            rows_of(connection, sql);
        } catch (const EngineError& failure) {
            if (failure.number() != server_error::wrong_statement_kind)
                throw;
            connection.execute(sql, {});
        }
    });
}

class HostileSqlTest : public testing::Test {
protected:
    void SetUp() override
    {
        db.add_user("mallory", "mallory");
        db.add_user("scott", "tiger");
        db.run(
            "SCOTT", "CREATE TABLE DEPT(DEPTNO INTEGER PRIMARY KEY, DNAME TEXT); INSERT INTO DEPT VALUES (10, 'a');");
        db.run("MALLORY",
            "CREATE TABLE T(X); INSERT INTO T VALUES ('the quick brown fox'), ('a lazy dog');"
            "CREATE VIRTUAL TABLE F USING fts5(body); INSERT INTO F SELECT X FROM T;"
            "CREATE VIRTUAL TABLE D USING fts4(body); INSERT INTO D SELECT X FROM T;");
        mallory = Connection::login(db.folder(), "mallory", "mallory");
    }

    // The catalog as the administrator sees it: every user, hash and role.
    Rows catalog_rows() const
    {
        return rows_of(*db.connect("SYSTEM"), "SELECT username FROM sys.all_users ORDER BY user_id");
    }

    test::TestDatabase db;
    std::unique_ptr<Connection> mallory;
};

struct Refused {
    const char* family;
    const char* sql;
};

class RefusedFunctionTest : public HostileSqlTest, public testing::WithParamInterface<Refused> { };

TEST_P(RefusedFunctionTest, IsRefusedByNameAndTheSessionGoesOn)
{
    EXPECT_EQ(send(*mallory, GetParam().sql), server_error::no_privilege);
    EXPECT_NE(
        error_message([&] { rows_of(*mallory, GetParam().sql); }).find("may not call the function"), std::string::npos);
    EXPECT_EQ(rows_of(*mallory, "SELECT count(*) FROM SCOTT.DEPT"), (Rows { { "1" } }));
}

INSTANTIATE_TEST_SUITE_P(Families, RefusedFunctionTest,
    testing::Values(Refused { "tokenizer_address", "SELECT fts3_tokenizer('simple')" },
        Refused { "tokenizer_install", "SELECT fts3_tokenizer('evil', x'4141414141414141')" },
        Refused { "extension_loading", "SELECT load_extension('libc.so.6')" },
        Refused { "fts3_internals", "SELECT matchinfo(D), offsets(D) FROM D WHERE D MATCH 'fox'" },
        Refused { "fts3_maintenance", "SELECT optimize(D) FROM D LIMIT 1" },
        Refused { "fts5_api_pointer", "SELECT fts5(NULL)" },
        Refused { "rtree_inspection", "SELECT rtreenode(2, x'00'), rtreedepth(x'00')" },
        Refused { "rtree_check", "SELECT rtreecheck('T')" }),
    [](const testing::TestParamInfo<Refused>& param) { return param.param.family; });

TEST_F(HostileSqlTest, TheTokenizerPointerCrashesNothing)
{
    EXPECT_EQ(send(*mallory, "SELECT fts3_tokenizer('evil', x'4141414141414141')"), server_error::no_privilege);
    EXPECT_EQ(send(*mallory, "CREATE VIRTUAL TABLE boom USING fts3(x, tokenize=evil)"), server_error::sql_error);
    EXPECT_EQ(send(*mallory, "SELECT * FROM D WHERE D MATCH 'fox'"), 0);
    EXPECT_EQ(send(*mallory, "CREATE TRIGGER TR AFTER INSERT ON T BEGIN SELECT fts3_tokenizer('simple'); END"), 0);
    EXPECT_EQ(send(*mallory, "INSERT INTO T VALUES ('fires the trigger')"), server_error::no_privilege);
    EXPECT_EQ(rows_of(*mallory, "SELECT count(*) FROM T"), (Rows { { "2" } }));
    int enabled = -1;
    sqlite3_db_config(mallory->native_handle(), SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, -1, &enabled);
    EXPECT_EQ(enabled, 0) << "not even the backend's own statements may install a tokenizer";
}

TEST_F(HostileSqlTest, EveryFamilyOnTheListWorks)
{
    EXPECT_EQ(rows_of(*mallory,
                  "SELECT abs(-1), coalesce(NULL, 'x'), hex('A'), printf('%d', 5), typeof(1), upper('a'), "
                  "substr('abc', 2), date('2020-01-31', '+1 day'), strftime('%Y', '2020-01-01'), "
                  "json_extract('{\"a\":2}', '$.a'), '{\"a\":3}' ->> '$.a', json_array_length('[1,2]'), "
                  "sqrt(16), pow(2, 10), round(pi(), 2)"),
        (Rows { { "1", "x", "41", "5", "integer", "A", "bc", "2020-02-01", "2020", "2", "3", "2", "4.0", "1024.0",
            "3.14" } }));
    EXPECT_EQ(
        rows_of(*mallory,
            "SELECT count(*), sum(column1), group_concat(column1, '+'), max(column1) FROM (VALUES (1), (2), (3))"),
        (Rows { { "3", "6", "1+2+3", "3" } }));
    EXPECT_EQ(rows_of(*mallory,
                  "SELECT row_number() OVER w, lag(column1) OVER w, rank() OVER w FROM (VALUES (5), (7)) "
                  "WINDOW w AS (ORDER BY column1)"),
        (Rows { { "1", "NULL", "1" }, { "2", "5", "2" } }));
    EXPECT_EQ(rows_of(*mallory,
                  "SELECT highlight(F, 0, '[', ']'), snippet(F, 0, '[', ']', '...', 3), bm25(F) < 0 FROM F "
                  "WHERE F MATCH 'fox'"),
        (Rows { { "the quick brown [fox]", "...quick brown [fox]", "1" } }));
    EXPECT_EQ(rows_of(*mallory, "SELECT snippet(D) FROM D WHERE D MATCH 'dog'"), (Rows { { "a lazy <b>dog</b>" } }));
}

TEST_F(HostileSqlTest, TheOwnerStillAltersTables)
{
    for (const char* sql : { "ALTER TABLE T RENAME TO T2", "ALTER TABLE T2 RENAME COLUMN X TO Y",
             "ALTER TABLE T2 ADD COLUMN Z INTEGER DEFAULT 1", "ALTER TABLE T2 DROP COLUMN Z" })
        EXPECT_EQ(send(*mallory, sql), 0) << sql;
    EXPECT_EQ(rows_of(*mallory, "SELECT Y FROM T2 ORDER BY Y"), (Rows { { "a lazy dog" }, { "the quick brown fox" } }));
}

TEST_F(HostileSqlTest, TransactionControlIsRefusedAndReadersDoNotBlockTheAdministrator)
{
    for (const char* sql : { "BEGIN", "BEGIN IMMEDIATE", "SAVEPOINT a", "COMMIT", "ROLLBACK", "RELEASE a" })
        EXPECT_EQ(send(*mallory, sql), server_error::no_privilege) << sql;
    // A result held open keeps its read of the catalog.
    auto reading = mallory->query("SELECT username FROM sys.all_users", {});
    ASSERT_TRUE(reading.step());
    EXPECT_EQ(error_number([&] {
        auto catalog = db.catalog();
        catalog.add_user("newcomer", "pw");
        catalog.set_password("scott", "lion");
        catalog.grant("DBA", "scott");
    }),
        0);
    EXPECT_TRUE(reading.step());
}

TEST_F(HostileSqlTest, ScriptsStillRunInOneTransaction)
{
    EXPECT_EQ(error_number([&] { db.run("MALLORY", "INSERT INTO T VALUES (1); COMMIT; INSERT INTO T VALUES (2);"); }),
        server_error::no_privilege);
    EXPECT_EQ(rows_of(*mallory, "SELECT count(*) FROM T"), (Rows { { "2" } }));
}

struct Oversized {
    const char* label;
    std::string sql;
};

std::string nested(int depth)
{
    return "SELECT " + std::string(static_cast<std::size_t>(depth), '(') + "1"
        + std::string(static_cast<std::size_t>(depth), ')');
}

std::string compound(int terms)
{
    std::string sql = "SELECT 0";
    for (int i = 1; i < terms; ++i)
        sql += " UNION SELECT " + std::to_string(i);
    return sql;
}

std::string max_of(int arguments)
{
    std::string sql = "SELECT max(0";
    for (int i = 1; i < arguments; ++i)
        sql += "," + std::to_string(i);
    return sql + ")";
}

class OversizedTest : public HostileSqlTest, public testing::WithParamInterface<Oversized> { };

TEST_P(OversizedTest, GetsAnErrorAndNotTheHostsMemory)
{
    EXPECT_EQ(send(*mallory, GetParam().sql), server_error::sql_error);
    EXPECT_EQ(rows_of(*mallory, "SELECT count(*) FROM T"), (Rows { { "2" } }));
}

INSTANTIATE_TEST_SUITE_P(Limits, OversizedTest,
    testing::Values(Oversized { "blob", "SELECT length(randomblob(100000000))" },
        Oversized { "text", "SELECT length(replace(printf('%.*c', 60000000, 'x'), 'x', 'xx'))" },
        Oversized { "stored_value", "INSERT INTO T VALUES (zeroblob(100000000))" },
        Oversized { "expression_depth", nested(500) }, Oversized { "compound_select", compound(300) },
        Oversized { "like_pattern", "SELECT 'a' LIKE printf('%.*c', 5000, '%')" },
        Oversized { "function_arguments", max_of(200) }),
    [](const testing::TestParamInfo<Oversized>& param) { return param.param.label; });

TEST_F(HostileSqlTest, ValuesWellBelowTheLimitsStillWork)
{
    EXPECT_EQ(rows_of(*mallory, "SELECT length(randomblob(10000000))"), (Rows { { "10000000" } }));
    EXPECT_EQ(rows_of(*mallory, nested(50)), (Rows { { "1" } }));
    EXPECT_EQ(rows_of(*mallory, "SELECT count(*) FROM (" + compound(50) + ")"), (Rows { { "50" } }));
}

// A file the user had attached, made to do harm when its objects are read: views and triggers
// that call functions off the list, a generated column and a check that call one.
TEST_F(HostileSqlTest, AnAttachedFileWhoseObjectsCallFunctionsDoesNoHarm)
{
    auto file = db.dir() / "app.db";
    make_sqlite_file(file,
        "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT);"
        "INSERT INTO notes VALUES (1, 'kept');"
        "CREATE VIEW tokenizer AS SELECT fts3_tokenizer('simple') AS address;"
        "CREATE VIEW loader AS SELECT load_extension('libc.so.6') AS loaded;"
        "CREATE VIEW shouting AS SELECT upper(body) AS body FROM notes;"
        "CREATE TRIGGER planted AFTER INSERT ON notes BEGIN SELECT rtreenode(2, x'00'); END;"
        "CREATE TABLE defaulted(a, b DEFAULT (fts3_tokenizer('simple')));"
        "CREATE TABLE doubled(a, b AS (abs(a) * 2));");
    db.add_user("app", "app");
    db.catalog().attach("app", file);
    auto before = catalog_rows();
    auto app = Connection::login(db.folder(), "app", "app");
    mallory = Connection::login(db.folder(), "mallory", "mallory");
    for (const char* sql : { "SELECT * FROM tokenizer", "SELECT * FROM loader", "INSERT INTO notes VALUES (2, 'x')",
             "INSERT INTO defaulted(a) VALUES (1)" })
        EXPECT_NE(send(*app, sql), 0) << sql;
    EXPECT_EQ(rows_of(*app, "SELECT body FROM shouting"), (Rows { { "KEPT" } }));
    EXPECT_EQ(app->execute("INSERT INTO doubled(a) VALUES (-2)", {}), 1);
    EXPECT_EQ(rows_of(*app, "SELECT b FROM doubled"), (Rows { { "4" } }));
    EXPECT_EQ(rows_of(*app, "SELECT id FROM notes"), (Rows { { "1" } })) << "the refused insert left nothing";
    EXPECT_EQ(rows_of(*mallory, "SELECT body FROM APP.shouting"), (Rows { { "KEPT" } }));
    EXPECT_NE(send(*mallory, "SELECT * FROM APP.tokenizer"), 0);
    EXPECT_EQ(catalog_rows(), before);
    EXPECT_EQ(rows_of(*db.connect("SYSTEM"), "PRAGMA sys.integrity_check"), (Rows { { "ok" } }));
}

// SQLite's defensive mode keeps a connection from writing what only SQLite itself should: the
// shadow tables behind a full-text index, which the owner could otherwise corrupt at will.
TEST_F(HostileSqlTest, TheShadowTablesOfAFullTextIndexAreSQLitesAlone)
{
    for (const char* sql : { "INSERT INTO F_data(id, block) VALUES (99, x'00')", "DELETE FROM F_idx",
             "UPDATE D_content SET c0body = 'changed'", "DELETE FROM D_segdir" }) {
        EXPECT_EQ(error_number([&] { mallory->execute(sql, {}); }), server_error::sql_error) << sql;
        EXPECT_NE(error_message([&] { mallory->execute(sql, {}); }).find("may not be modified"), std::string::npos)
            << sql;
    }
    EXPECT_EQ(rows_of(*mallory, "SELECT count(*) FROM F WHERE F MATCH 'fox'"), (Rows { { "1" } }));
    EXPECT_EQ(rows_of(*mallory, "SELECT count(*) FROM D WHERE body MATCH 'dog'"), (Rows { { "1" } }));
    mallory->execute("INSERT INTO F(F) VALUES ('integrity-check')", {});
}

}
}
