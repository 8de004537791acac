#include "TestDatabase.h"
#include "tarvex/ServerErrors.h"

#include <sqlite3.h>

#include <fstream>

namespace tarvex::engine {
namespace {

using test::error_number;
using test::Rows;
using test::rows_of;

// The catalog queries as the control sends them.
constexpr const char* kTables = "select table_name from all_tables where owner = :1";
// Here :1 is the table and :2 the owner, while in kTables :1 is the owner; the bind lists in the
// tests follow that order.
constexpr const char* kColumns = "select column_name from all_tab_columns where table_name = :1 and owner = :2";
// Unique keys, type U, are left out by the type filter. The join gives one row per column of a
// constraint, so a key over two columns appears twice.
constexpr const char* kConstraints
    = "select b.column_name, a.constraint_type from all_constraints a, all_cons_columns b "
      "where a.table_name = :1 and b.table_name = :1 and a.owner = :2 and b.owner = :2 "
      "and a.constraint_type in ('P', 'R', 'C') and a.constraint_name = b.constraint_name";

// Both schemas hold ORDERS and CUSTOMERS but create them in opposite order. A view that mixes up
// owners, or sorts tables by name, therefore gives a visibly different result.
class DictionaryTest : public testing::Test {
protected:
    void SetUp() override
    {
        db.add_user("halvo", "halvo");
        db.add_user("scott", "tiger");
        db.run("HALVO",
            "CREATE TABLE ORDERS(ORDER_ID INTEGER PRIMARY KEY, AMOUNT NUMBER);"
            "CREATE TABLE CUSTOMERS(CUST_ID INTEGER PRIMARY KEY, NAME VARCHAR2(30));");
        // Constraint names that sort against definition order, to show rows follow definitions.
        db.run("SCOTT",
            "CREATE TABLE CUSTOMERS(CUST_ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME TEXT UNIQUE);"
            "CREATE TABLE ORDERS(ORDER_ID INTEGER, CUST_ID INTEGER REFERENCES CUSTOMERS(CUST_ID),"
            " LINE_NO INTEGER, QTY INTEGER CONSTRAINT ZZ_QTY CHECK (QTY > 0),"
            " CONSTRAINT AA_LINE CHECK (LINE_NO BETWEEN 1 AND 99),"
            " PRIMARY KEY (ORDER_ID, LINE_NO),"
            " FOREIGN KEY (LINE_NO) REFERENCES CUSTOMERS(CUST_ID));");
    }

    test::TestDatabase db;
};

TEST_F(DictionaryTest, ListsUsersAndTablesInCreationOrder)
{
    auto connection = db.connect("HALVO");
    // Users are numbered from 1 in the order they were added, and SYSTEM exists before the fixture
    // adds anyone.
    EXPECT_EQ(rows_of(*connection, "select username, user_id from all_users"),
        (Rows { { "SYSTEM", "1" }, { "HALVO", "2" }, { "SCOTT", "3" } }));
    // Sorted by name this would be CUSTOMERS first, so HALVO's result is the one that proves
    // creation order.
    EXPECT_EQ(rows_of(*connection, kTables, { "HALVO" }), (Rows { { "ORDERS" }, { "CUSTOMERS" } }));
    EXPECT_EQ(rows_of(*connection, kTables, { "SCOTT" }), (Rows { { "CUSTOMERS" }, { "ORDERS" } }))
        << "sqlite_sequence of AUTOINCREMENT belongs to no schema";
    EXPECT_EQ(rows_of(*connection, kColumns, { "CUSTOMERS", "HALVO" }), (Rows { { "CUST_ID" }, { "NAME" } }));
    // Types come back as declared, length included, and column_id counts from 1.
    EXPECT_EQ(
        rows_of(*connection,
            "select data_type, column_id from all_tab_columns where owner = 'HALVO' and table_name = 'CUSTOMERS'"),
        (Rows { { "INTEGER", "1" }, { "VARCHAR2(30)", "2" } }));
}

TEST_F(DictionaryTest, GivesConstraintsPrimaryThenForeignThenCheckInDefinitionOrder)
{
    auto connection = db.connect("HALVO");
    // The two-column primary key gives two P rows, the two foreign keys follow, then the checks.
    // ZZ_QTY on QTY was written before AA_LINE, so sorting by constraint name would swap the last
    // two rows. LINE_NO appears three times because it belongs to a key, a foreign key and a
    // check.
    Rows expected { { "ORDER_ID", "P" }, { "LINE_NO", "P" }, { "CUST_ID", "R" }, { "LINE_NO", "R" }, { "QTY", "C" },
        { "LINE_NO", "C" } };
    EXPECT_EQ(rows_of(*connection, kConstraints, { "ORDERS", "SCOTT" }), expected);
    // The same join with its tables and conditions written in another order. The rows must not
    // change, so their order can't depend on which table SQLite happens to scan first.
    EXPECT_EQ(rows_of(*connection,
                  "select b.column_name, a.constraint_type from all_cons_columns b, all_constraints a "
                  "where a.owner = :2 and b.owner = :2 and b.table_name = :1 and a.table_name = :1 "
                  "and a.constraint_name = b.constraint_name and a.constraint_type in ('P','R','C')",
                  { "ORDERS", "SCOTT" }),
        expected);
    // Keys without a name get one made of the table name, a suffix and, for foreign keys, a
    // number. The named checks keep theirs, and search_condition is filled for checks only;
    // rows_of shows an SQL null as the text NULL.
    EXPECT_EQ(rows_of(*connection,
                  "select constraint_name, constraint_type, search_condition from all_constraints "
                  "where owner = 'SCOTT' and table_name = 'ORDERS'"),
        (Rows { { "ORDERS_PK", "P", "NULL" }, { "ORDERS_FK1", "R", "NULL" }, { "ORDERS_FK2", "R", "NULL" },
            { "ZZ_QTY", "C", "QTY > 0" }, { "AA_LINE", "C", "LINE_NO BETWEEN 1 AND 99" } }));
    // Without a type filter the unique key on NAME shows as U. Each key has one column, so both
    // positions are 1.
    EXPECT_EQ(rows_of(*connection,
                  "select constraint_type, position from all_constraints a, all_cons_columns b where a.owner = 'SCOTT'"
                  " and b.owner = 'SCOTT' and a.table_name = 'CUSTOMERS' and b.table_name = 'CUSTOMERS'"
                  " and a.constraint_name = b.constraint_name"),
        (Rows { { "P", "1" }, { "U", "1" } }));
}

// A foreign key names the key it refers to: the primary key when it names none or the key's
// own columns, the unique key over its columns, none for other columns.
TEST_F(DictionaryTest, ForeignKeysNameTheKeyTheyReferTo)
{
    // Four references, numbered in definition order. WHO points to the unique key on NAME, in
    // another letter case; CUST names no column and so means the primary key; QTY points to a
    // column that has only a check, so there is no key to name; the last pair matches the
    // two-column primary key of ORDERS.
    db.run("SCOTT",
        "CREATE TABLE NOTES(WHO TEXT REFERENCES customers(name), ORDER_ID INTEGER, LINE INTEGER,"
        " CUST INTEGER REFERENCES CUSTOMERS, QTY INTEGER REFERENCES ORDERS(QTY),"
        " FOREIGN KEY (ORDER_ID, LINE) REFERENCES ORDERS(ORDER_ID, LINE_NO));");
    auto connection = db.connect("HALVO");
    constexpr const char* kReferences = "select constraint_name, r_owner, r_constraint_name from all_constraints"
                                        " where owner = :1 and table_name = :2 and constraint_type = 'R'";
    EXPECT_EQ(rows_of(*connection, kReferences, { "SCOTT", "ORDERS" }),
        (Rows { { "ORDERS_FK1", "SCOTT", "CUSTOMERS_PK" }, { "ORDERS_FK2", "SCOTT", "CUSTOMERS_PK" } }));
    EXPECT_EQ(rows_of(*connection, kReferences, { "SCOTT", "NOTES" }),
        (Rows { { "NOTES_FK1", "SCOTT", "CUSTOMERS_UK1" }, { "NOTES_FK2", "SCOTT", "CUSTOMERS_PK" },
            { "NOTES_FK3", "NULL", "NULL" }, { "NOTES_FK4", "SCOTT", "ORDERS_PK" } }));
    // HALVO's table has the same name but no foreign key, so SCOTT's must not leak in.
    EXPECT_EQ(rows_of(*connection, kReferences, { "HALVO", "ORDERS" }), Rows {});
}

TEST_F(DictionaryTest, RunsTheGeneratedSelectUnchanged)
{
    // One row in each table keeps the unjoined select below at 1 x 1 = 1 row.
    db.run("HALVO", "INSERT INTO ORDERS VALUES (7, 12.5); INSERT INTO CUSTOMERS VALUES (1, 'Ann');");
    auto connection = db.connect("SCOTT");
    EXPECT_EQ(
        rows_of(*connection, "SELECT HALVO.ORDERS.ORDER_ID HALVO_ORDERS_ORDER_ID FROM HALVO.ORDERS, HALVO.CUSTOMERS"),
        (Rows { { "7" } }));
    // HALVO's ORDERS now has a row and SCOTT's has none, so an empty result shows which table was
    // read.
    EXPECT_EQ(rows_of(*connection, "SELECT ORDER_ID FROM ORDERS"), Rows {}) << "unqualified names are SCOTT's own";
}

// Queries of users' own making give their rows in the order they always had: definition order,
// except where a lookup by owner alone walks the names (tables, then constraints) in NOCASE order.
TEST_F(DictionaryTest, AdHocQueriesKeepTheirRowOrder)
{
    // b_ck is written before a_ck, and the table name is in lower case, so definition order,
    // NOCASE order and plain byte order all give different results.
    db.run("HALVO", "CREATE TABLE alpha(a INTEGER CONSTRAINT b_ck CHECK (a > 0) CONSTRAINT a_ck CHECK (a < 9));");
    auto connection = db.connect("SCOTT");
    struct Case {
        const char* sql;
        Rows rows;
    };
    // HALVO has 2 + 2 + 1 = 5 columns and SCOTT 2 + 4 = 6. With only an owner given, alpha comes
    // before CUSTOMERS; byte order would put it last. The two constraint views differ on purpose:
    // all_cons_columns gives a_ck first, all_constraints b_ck. Comparing with NULL is never true,
    // and a blob never equals text. An explicit collation replaces the column's own: binary makes
    // 'halvo' miss HALVO, and rtrim ignores the trailing space.
    const Case cases[] = {
        { "select table_name from all_tables where owner = 'halvo'", { { "ORDERS" }, { "CUSTOMERS" }, { "alpha" } } },
        { "select owner, count(*) from all_tab_columns group by owner", { { "HALVO", "5" }, { "SCOTT", "6" } } },
        { "select table_name, column_name from all_tab_columns where owner = 'HALVO'",
            { { "alpha", "a" }, { "CUSTOMERS", "CUST_ID" }, { "CUSTOMERS", "NAME" }, { "ORDERS", "ORDER_ID" },
                { "ORDERS", "AMOUNT" } } },
        { "select constraint_name from all_cons_columns where owner = 'HALVO' and table_name = 'ALPHA'",
            { { "a_ck" }, { "b_ck" } } },
        { "select constraint_name from all_constraints where owner = 'HALVO' and table_name = 'ALPHA'",
            { { "b_ck" }, { "a_ck" } } },
        { "select column_name from all_tab_columns where table_name = 'orders'",
            { { "ORDER_ID" }, { "AMOUNT" }, { "ORDER_ID" }, { "CUST_ID" }, { "LINE_NO" }, { "QTY" } } },
        { "select table_name from all_tables where owner = NULL", {} },
        { "select table_name from all_tables where owner = x'48414C564F'", {} },
        { "select table_name from all_tables where owner = 'halvo' collate binary", {} },
        { "select column_name from all_tab_columns where table_name = 'Alpha' collate nocase", { { "a" } } },
        { "select table_name from all_tables where owner = 'HALVO ' collate rtrim",
            { { "ORDERS" }, { "CUSTOMERS" }, { "alpha" } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows_of(*connection, c.sql), c.rows) << c.sql;
}

TEST_F(DictionaryTest, FollowsDdlOfThisAndOtherConnections)
{
    // Opened before any of the changes, so it must notice them later and can't rely on what it saw
    // at the start.
    auto connection = db.connect("HALVO");
    // This change comes through the connection itself; the script on the next line changes the
    // same schema from outside it.
    connection->execute("CREATE TABLE ITEMS(ITEM_ID INTEGER PRIMARY KEY)", {});
    db.run("HALVO", "DROP TABLE CUSTOMERS; ALTER TABLE ORDERS ADD COLUMN NOTE TEXT CHECK (length(NOTE) < 10);");
    // CUSTOMERS is gone and ITEMS follows ORDERS, although ITEMS was created while CUSTOMERS still
    // existed.
    EXPECT_EQ(rows_of(*connection, kTables, { "HALVO" }), (Rows { { "ORDERS" }, { "ITEMS" } }));
    // The check arrived with ALTER TABLE and is listed like one from the original definition.
    EXPECT_EQ(
        rows_of(*connection, kConstraints, { "ORDERS", "HALVO" }), (Rows { { "ORDER_ID", "P" }, { "NOTE", "C" } }));
}

// Owners whose names are prefixes of each other, and names of letters past the middle of the
// alphabet, which a comparison that folds only part of it gets wrong.
TEST_F(DictionaryTest, EachOwnerAndNameIsFoundWholeAndInAnyCase)
{
    db.add_user("scott2", "tiger2");
    db.run("SCOTT2", "CREATE TABLE zoo_yard(zone_z INTEGER PRIMARY KEY, \"Wxyz\" TEXT);");
    auto connection = db.connect("HALVO");
    EXPECT_EQ(rows_of(*connection, kTables, { "SCOTT" }), (Rows { { "CUSTOMERS" }, { "ORDERS" } }));
    EXPECT_EQ(rows_of(*connection, kTables, { "SCOTT2" }), (Rows { { "zoo_yard" } }));
    EXPECT_EQ(rows_of(*connection, kTables, { "SCOT" }), Rows {});
    for (const char* table : { "ZOO_YARD", "zoo_yard", "Zoo_Yard" })
        EXPECT_EQ(rows_of(*connection, kColumns, { table, "SCOTT2" }), (Rows { { "zone_z" }, { "Wxyz" } })) << table;
    EXPECT_EQ(rows_of(*connection, "select table_name from all_tab_columns where column_name = 'WXYZ'"),
        (Rows { { "zoo_yard" } }));
    EXPECT_EQ(
        rows_of(*connection, "select owner from all_tables where table_name = 'ZOO_YARD'"), (Rows { { "SCOTT2" } }));
}

TEST_F(DictionaryTest, ChecksAndForeignKeysNameOnlyWhatTheyHold)
{
    db.run("SCOTT",
        "CREATE TABLE LOOSE(A INTEGER, B INTEGER);"
        "CREATE TABLE PAIRS(A INTEGER, B INT CHECK (A > 0), C INTEGER REFERENCES LOOSE(A));");
    auto connection = db.connect("HALVO");
    EXPECT_EQ(rows_of(*connection,
                  "select b.column_name from all_constraints a, all_cons_columns b where a.owner = 'SCOTT'"
                  " and a.table_name = 'PAIRS' and a.constraint_type = 'C' and b.owner = a.owner"
                  " and b.table_name = a.table_name and b.constraint_name = a.constraint_name"),
        (Rows { { "A" } }))
        << "a check written beside B holds only A";
    EXPECT_EQ(rows_of(*connection,
                  "select r_owner, r_constraint_name from all_constraints where owner = 'SCOTT'"
                  " and table_name = 'PAIRS' and constraint_type = 'R'"),
        (Rows { { "NULL", "NULL" } }))
        << "LOOSE has no key to refer to";
}

// Another user's schema changed by another connection shows in a connection already open.
TEST_F(DictionaryTest, NoticesChangesToAnotherUsersSchema)
{
    auto connection = db.connect("HALVO");
    EXPECT_EQ(rows_of(*connection, kTables, { "SCOTT" }), (Rows { { "CUSTOMERS" }, { "ORDERS" } }));
    db.run("SCOTT", "DROP TABLE ORDERS; CREATE TABLE LATER(A INTEGER PRIMARY KEY, B TEXT);");
    EXPECT_EQ(rows_of(*connection, kTables, { "SCOTT" }), (Rows { { "CUSTOMERS" }, { "LATER" } }));
    db.run("SCOTT", "ALTER TABLE LATER ADD COLUMN C TEXT;");
    EXPECT_EQ(rows_of(*connection, kColumns, { "LATER", "SCOTT" }), (Rows { { "A" }, { "B" }, { "C" } }));
}

TEST_F(DictionaryTest, NamesWithQuotesAreBoundLikeAnyOther)
{
    // User names are stored in upper case, so O'Hara is addressed as O'HARA from here on.
    db.add_user("O'Hara", "pw");
    // Pasted between quotes, this name would turn a condition into one that is true for every row;
    // bound as a value it can only match itself.
    db.add_user("X' OR '1'='1", "pw");
    db.run("O'HARA", "CREATE TABLE \"X' OR '1'='1\"(\"O'HARA\" INTEGER PRIMARY KEY);");
    auto connection = db.connect("X' OR '1'='1");
    EXPECT_EQ(rows_of(*connection, kTables, { "O'HARA" }), (Rows { { "X' OR '1'='1" } }));
    // This user owns no tables, so any row here would mean that the name had been read as SQL.
    EXPECT_EQ(rows_of(*connection, kTables, { "X' OR '1'='1" }), Rows {});
    EXPECT_EQ(rows_of(*connection, kConstraints, { "X' OR '1'='1", "O'HARA" }), (Rows { { "O'HARA", "P" } }));
    EXPECT_EQ(rows_of(*connection, "select username from all_users where username = :1", { "X' OR '1'='1" }),
        (Rows { { "X' OR '1'='1" } }));
}

// An application's own SQLite file with lower-case names.
void write_application_file(const std::filesystem::path& file)
{
    // ASSERT_EQ needs a function returning void, and a failure leaves only this helper, not the
    // test that called it.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                  "create table customers(id integer primary key, name text not null unique);"
                  "create table orders(id integer primary key, customer_id integer references customers(id),"
                  " total real check (total >= 0));"
                  "insert into customers values (1, 'ann'); insert into orders values (10, 1, 3.5);",
                  nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(raw);
}

TEST_F(DictionaryTest, AttachedFileShowsItsOwnKeysAndBrowsesInUpperCase)
{
    auto file = db.dir() / "app.db";
    write_application_file(file);
    db.add_user("app", "pw");
    db.catalog().attach("APP", file);
    auto connection = db.connect("HALVO");
    // Table names are shown as the file spells them, while the queries below find them by the
    // upper-case names the control sends.
    EXPECT_EQ(rows_of(*connection, kTables, { "APP" }), (Rows { { "customers" }, { "orders" } }));
    EXPECT_EQ(rows_of(*connection, kColumns, { "ORDERS", "APP" }), (Rows { { "id" }, { "customer_id" }, { "total" } }));
    EXPECT_EQ(rows_of(*connection, kConstraints, { "ORDERS", "APP" }),
        (Rows { { "id", "P" }, { "customer_id", "R" }, { "total", "C" } }));
    // The select is qualified with APP and run by HALVO, so an attached file can be read by other
    // users like any schema.
    EXPECT_EQ(rows_of(*connection, "SELECT APP.orders.total APP_orders_total FROM APP.orders"), (Rows { { "3.5" } }));
    // APP already has tables from the first attach, so a second attach is refused even with the
    // same file.
    EXPECT_EQ(error_number([&] { db.catalog().attach("APP", file); }), server_error::schema_not_empty);
    // A missing file is an error; attach must not let SQLite create an empty one in its place.
    EXPECT_EQ(error_number([&] { db.catalog().attach("SYSTEM", db.dir() / "missing.db"); }), server_error::io_error);
}

// Runs statements on an SQLite file of another program's making.
void write_file(const std::filesystem::path& file, const char* sql)
{
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close(raw);
}

// The statement a program that has the zipfile module runs, as it lands in the schema; this
// server has no such module.
constexpr const char* kZipfileTable = "create table kept(id integer primary key, name text);"
                                      "pragma writable_schema = on;"
                                      "insert into sqlite_schema values ('table', 'archive', 'archive', 0,"
                                      " 'CREATE VIRTUAL TABLE archive USING zipfile(''data.zip'')');"
                                      "create table later(x integer references kept(id));";

TEST_F(DictionaryTest, ATableOfAnUnknownModuleShowsWithoutColumnsAndTheRestBrowses)
{
    // The schema row for archive is written by hand because creating it normally would need the
    // module. A table is created after it, to show that reading doesn't stop at the entry that
    // can't be opened.
    auto file = db.dir() / "zip.db";
    write_file(file, kZipfileTable);
    db.add_user("zip", "pw");
    db.catalog().attach("ZIP", file);
    auto connection = db.connect("HALVO");
    EXPECT_EQ(rows_of(*connection, kTables, { "ZIP" }), (Rows { { "kept" }, { "archive" }, { "later" } }));
    // The table is listed but its columns can't be known, so these queries give no rows and don't
    // fail.
    EXPECT_EQ(rows_of(*connection, kColumns, { "ARCHIVE", "ZIP" }), Rows {});
    EXPECT_EQ(rows_of(*connection, kConstraints, { "ARCHIVE", "ZIP" }), Rows {});
    EXPECT_EQ(rows_of(*connection, kColumns, { "LATER", "ZIP" }), (Rows { { "x" } }));
    // kept has two columns and later has one, which makes 3; archive adds none.
    EXPECT_EQ(rows_of(*connection, "select count(*) from all_tab_columns where owner = 'ZIP'"), (Rows { { "3" } }));
    // Several queries have run by now, yet the table is reported once, by its qualified name.
    ASSERT_EQ(connection->notices().size(), 1U);
    EXPECT_NE(connection->notices()[0].find("ZIP.archive"), std::string::npos) << connection->notices()[0];
}

TEST_F(DictionaryTest, ADamagedSchemaFileKeepsOnlyItsOwnerOut)
{
    // SCOTT is user 3, so this overwrites SCOTT's schema file with bytes that have no SQLite
    // header. The temporary stream closes at the end of the statement, before anyone connects.
    std::ofstream(db.folder() / "schemas" / "3.db", std::ios::binary | std::ios::trunc)
        << std::string(4096, 'x') << "not a database";
    auto connection = db.connect("HALVO");
    EXPECT_EQ(rows_of(*connection, kTables, { "HALVO" }), (Rows { { "ORDERS" }, { "CUSTOMERS" } }));
    // For other users SCOTT's tables just disappear from the views, and the notice checked below
    // says why.
    EXPECT_EQ(rows_of(*connection, kTables, { "SCOTT" }), Rows {});
    ASSERT_EQ(connection->notices().size(), 1U);
    EXPECT_NE(connection->notices()[0].find("SCOTT"), std::string::npos) << connection->notices()[0];
    // SCOTT can't work without that schema, so connecting itself fails, and the message names
    // whose schema is damaged.
    auto message = test::error_message([&] { db.connect("SCOTT"); });
    EXPECT_EQ(error_number([&] { db.connect("SCOTT"); }), server_error::corrupt_database);
    EXPECT_NE(message.find("of SCOTT"), std::string::npos) << message;
}

TEST_F(DictionaryTest, NamesCompareUnderUnicodeCaseRulesAsTheControlUpperCasesThem)
{
    // SQLite's NOCASE folds ASCII letters only, so it would match none of the accented names here
    // with their upper-case forms.
    db.run("HALVO",
        "CREATE TABLE \"café\"(\"prix\" INTEGER PRIMARY KEY, \"ñame\" TEXT CHECK (\"ñame\" <> ''));"
        "CREATE TABLE \"straße\"(\"größe\" INTEGER);");
    auto connection = db.connect("SCOTT");
    EXPECT_EQ(rows_of(*connection, kColumns, { "CAFÉ", "HALVO" }), (Rows { { "prix" }, { "ñame" } }));
    EXPECT_EQ(rows_of(*connection, kConstraints, { "CAFÉ", "HALVO" }), (Rows { { "prix", "P" }, { "ñame", "C" } }));
    // Upper-casing ß gives SS, which makes the name longer: straße has six letters and STRASSE
    // seven. Comparing letter by letter would therefore miss it.
    EXPECT_EQ(rows_of(*connection, kColumns, { "STRASSE", "HALVO" }), (Rows { { "größe" } }));
    EXPECT_EQ(rows_of(*connection, "select column_name from all_tab_columns where column_name = 'GRÖSSE'"),
        (Rows { { "größe" } }));
    // Only case is ignored; an accent still makes a different name.
    EXPECT_EQ(rows_of(*connection, kColumns, { "CAFE", "HALVO" }), Rows {});
}

TEST_F(DictionaryTest, KeysKeepTheNamesTheFileGivesThem)
{
    auto file = db.dir() / "named.db";
    // The script mixes named and unnamed keys, at column level and at table level. It also refers
    // to spatial_ref_sys before creating it, which SQLite accepts.
    write_file(file,
        "create table geometry_columns(f_table text, f_column text, srid integer,"
        " constraint pk_geom_cols primary key (f_table, f_column),"
        " constraint fk_srid foreign key (srid) references spatial_ref_sys(srid),"
        " constraint uq_srid unique (srid, f_table), unique (f_column, srid));"
        "create table spatial_ref_sys(srid integer constraint pk_srs primary key,"
        " auth text constraint uq_auth unique, parent integer references spatial_ref_sys(srid),"
        " child integer constraint fk_child references spatial_ref_sys(srid));");
    db.add_user("geo", "pw");
    db.catalog().attach("GEO", file);
    auto connection = db.connect("HALVO");
    const char* names = "select constraint_name, constraint_type from all_constraints where owner = 'GEO'"
                        " and table_name = :1";
    // The unnamed unique key is the second one in the table but gets UK1, since the named uq_srid
    // takes no number. The generated name uses the table's spelling from the file.
    EXPECT_EQ(rows_of(*connection, names, { "GEOMETRY_COLUMNS" }),
        (Rows { { "pk_geom_cols", "P" }, { "fk_srid", "R" }, { "uq_srid", "U" }, { "geometry_columns_UK1", "U" } }));
    // The unnamed reference is numbered FK1 and the named one keeps fk_child. The order stays
    // primary, foreign, unique, even though uq_auth was written before both references.
    EXPECT_EQ(rows_of(*connection, names, { "SPATIAL_REF_SYS" }),
        (Rows { { "pk_srs", "P" }, { "spatial_ref_sys_FK1", "R" }, { "fk_child", "R" }, { "uq_auth", "U" } }));
    EXPECT_EQ(rows_of(*connection, kConstraints, { "GEOMETRY_COLUMNS", "GEO" }),
        (Rows { { "f_table", "P" }, { "f_column", "P" }, { "srid", "R" } }));
}

TEST_F(DictionaryTest, GeneratedColumnsAreColumns)
{
    db.run("HALVO",
        "CREATE TABLE SHAPES(A INTEGER, B INTEGER AS (A * 2) STORED,"
        " C INTEGER GENERATED ALWAYS AS (A + 1) VIRTUAL, D TEXT);");
    auto connection = db.connect("SCOTT");
    EXPECT_EQ(rows_of(*connection, kColumns, { "SHAPES", "HALVO" }), (Rows { { "A" }, { "B" }, { "C" }, { "D" } }));
}

// A view is listed among the tables in schema order, with its columns and no constraints, and is
// still described as a view; one whose table is gone is listed without columns.
TEST_F(DictionaryTest, ViewsAreListedWithTheirColumns)
{
    db.run("HALVO",
        "CREATE VIEW BIG_ORDERS AS SELECT ORDER_ID, AMOUNT * 2 AS DOUBLED FROM ORDERS WHERE AMOUNT > 10;"
        "CREATE TABLE GONE(A); CREATE VIEW STALE AS SELECT A FROM GONE; DROP TABLE GONE;"
        "CREATE TABLE LATER(B);");
    auto connection = db.connect("SCOTT");
    EXPECT_EQ(rows_of(*connection, kTables, { "HALVO" }),
        (Rows { { "ORDERS" }, { "CUSTOMERS" }, { "BIG_ORDERS" }, { "STALE" }, { "LATER" } }));
    EXPECT_EQ(rows_of(*connection, kColumns, { "BIG_ORDERS", "HALVO" }), (Rows { { "ORDER_ID" }, { "DOUBLED" } }));
    EXPECT_EQ(rows_of(*connection, kConstraints, { "BIG_ORDERS", "HALVO" }), Rows {});
    EXPECT_EQ(rows_of(*connection, kColumns, { "STALE", "HALVO" }), Rows {});
    EXPECT_EQ(rows_of(*connection, kColumns, { "LATER", "HALVO" }), (Rows { { "B" } }));
    EXPECT_EQ(connection->describe("HALVO.BIG_ORDERS").kind, ObjectDescription::Kind::View);
    EXPECT_EQ(rows_of(*connection, "select count(*) from all_tables where owner = 'HALVO'"), (Rows { { "5" } }));
}

// More users hold tables than SQLite attaches files at once: each one's first table is created,
// listed and read.
TEST_F(DictionaryTest, SchemasPastTheAttachLimitHoldTablesToo)
{
    // HALVO and SCOTT hold tables; a dozen more users create theirs.
    constexpr int kMore = 12;
    for (int i = 0; i < kMore; ++i) {
        auto name = "U" + std::to_string(i);
        db.add_user(name, "pw");
        db.run(name, "CREATE TABLE T(A); INSERT INTO T VALUES (" + std::to_string(i) + ");");
    }
    auto connection = db.connect("SCOTT");
    EXPECT_EQ(rows_of(*connection, "select count(*) from all_tables"), (Rows { { std::to_string(kMore + 4) } }));
    for (int i = kMore - 1; i >= 0; --i)
        EXPECT_EQ(rows_of(*connection, "SELECT A FROM U" + std::to_string(i) + ".T"), (Rows { { std::to_string(i) } }));
}

TEST_F(DictionaryTest, PackagesKeepCreationOrderAndDescribeFindsTheOwnFirst)
{
    auto catalog = db.catalog();
    catalog.load_package("SCOTT", "PACKAGE ZED IS PROCEDURE FROM_SCOTT; END;");
    catalog.load_package("HALVO", "PACKAGE ALPHA IS END;");
    catalog.load_package("HALVO", "PACKAGE ZED IS PROCEDURE FROM_HALVO; END;");
    // Loading a package again replaces its text but keeps its place, so SCOTT's ZED still comes
    // first below.
    catalog.load_package("SCOTT", "PACKAGE ZED IS PROCEDURE FROM_SCOTT(A IN NUMBER); END;");
    auto scott = db.connect("SCOTT");
    EXPECT_EQ(rows_of(*scott, "select owner, name from all_source where type = 'PACKAGE' and line = 1"),
        (Rows { { "SCOTT", "ZED" }, { "HALVO", "ALPHA" }, { "HALVO", "ZED" } }));
    EXPECT_EQ(rows_of(*scott, "select text from all_source where owner = 'SCOTT' and name = 'ZED'"),
        (Rows { { "PACKAGE ZED IS PROCEDURE FROM_SCOTT(A IN NUMBER); END;" } }));
    // Both users have a package ZED with a differently named procedure, so the name shows whose
    // was found.
    EXPECT_EQ(scott->describe("ZED").package.subprograms.at(0).name, "FROM_SCOTT");
    EXPECT_EQ(db.connect("HALVO")->describe("zed").package.subprograms.at(0).name, "FROM_HALVO");
    // SYSTEM has no ZED of its own. HALVO was added before SCOTT and wins, although SCOTT's
    // package was loaded first, so the order is that of users and not of packages.
    EXPECT_EQ(db.connect("SYSTEM")->describe("ZED").owner, "HALVO") << "then users in creation order";
    // A qualified name goes straight to the named owner, even when the caller has a package of the
    // same name.
    EXPECT_EQ(scott->describe("HALVO.ZED").owner, "HALVO");
    // HALVO has a CUSTOMERS table too; the lower-case name must still find SCOTT's own.
    auto table = scott->describe("customers");
    EXPECT_EQ(table.kind, ObjectDescription::Kind::Table);
    EXPECT_EQ(table.owner, "SCOTT");
    EXPECT_EQ(error_number([&] { (void)scott->describe("NOTHING"); }), server_error::unknown_object);
}

}
}
