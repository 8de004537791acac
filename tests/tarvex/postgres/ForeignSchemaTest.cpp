// Schemas nobody here wrote: pgbench's, and one of hostile names.

#include "PostgresSupport.h"
#include "Session.h"
#include "tarvex/ServerErrors.h"
#include "vyn/test/Errors.h"

#include <fmt/format.h>

namespace tarvex::postgres::test {
namespace {

using vyn::Dispatch;
using vyn::Ref;
using vyn::String;
using vyn::Variant;

std::vector<std::string> texts(const client::Dynaset& rows, std::string_view column)
{
    std::vector<std::string> values;
    // The field is fetched once and read again after each move_next, so it follows the current
    // row.
    auto field = rows.field(column);
    for (auto count = rows.record_count(); count > 0; --count, rows.move_next())
        values.push_back(vyn::to_utf8(field.value().to_string()));
    return values;
}

TEST_F(OwnDatabase, PgbenchTablesBrowseWithTheirKeysAndTheirSelectRuns)
{
    // pgbench logs in as the owning role, so the tables it creates belong to the login that the
    // script then browses with.
    auto made = run_program({ std::string(VYN_PG_BIN) + "/pgbench", "-i", "--foreign-keys", "-q", "-s", "1", "-h",
                                cluster().socket().string(), "-p", std::to_string(kPort), "-U", kName, kName },
        { "PGPASSWORD=" + password });
    ASSERT_EQ(made.status, 0) << made.output;
    auto outcome = run_program({ VYN_HOST, std::string(VYN_SCRIPTS) + "/pg_pgbench.lua", "TVX_OWN/" + password },
        { std::string("VYN_REGISTRY=") + VYN_REGISTRY_FILE, std::string("TVX_ALIASES=") + std::getenv("TVX_ALIASES") });
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    // The script receives the password as an argument, yet must not print it, not even in an
    // error.
    EXPECT_EQ(outcome.output.find(password), std::string::npos);
}

// Names a user may give: quotes, SQL, the longest name PostgreSQL keeps, letters beyond ASCII.
const std::string kHostile[] = { "a\"b", "x');DROP TABLE t;--", std::string(63, 'N'), "M\xc3\xbcller \xe6\x97\xa5" };

// Makes a delimited SQL identifier by doubling inner double quotes: a"b becomes "a""b".
std::string quoted(const std::string& name)
{
    std::string text = "\"";
    for (char c : name)
        text += c == '"' ? std::string("\"\"") : std::string(1, c);
    return text + "\"";
}

TEST_F(OwnDatabase, HostileNamesAreBoundAndShownExactly)
{
    // run_sql logs in as the cluster's owner; SET ROLE makes the new schemas and tables belong to
    // tvx_own instead.
    std::string sql = "SET ROLE tvx_own;";
    for (const auto& name : kHostile) {
        sql += fmt::format("CREATE SCHEMA {0}; CREATE TABLE {0}.{0} ({0} integer PRIMARY KEY, other integer "
                           "CHECK (other > 0));",
            quoted(name));
    }
    ASSERT_TRUE(cluster().run_sql(kName, sql));
    client::Database database(open());
    for (const auto& name : kHostile) {
        SCOPED_TRACE(name);
        auto shown = vyn::from_utf8(name);
        // Binds are in upper case while the expected names keep their stored spelling: A"B is
        // bound and a"b must come back. The unquoted column other is stored in lower case and
        // shown as OTHER.
        auto upper = vyn::to_upper(shown);
        EXPECT_EQ(
            texts(database.create_dynaset(u"select table_name from all_tables where owner = :1", upper), "TABLE_NAME"),
            std::vector<std::string> { name });
        EXPECT_EQ(
            texts(database.create_dynaset(
                      u"select column_name from all_tab_columns where table_name = :1 and owner = :2", upper, upper),
                "COLUMN_NAME"),
            (std::vector<std::string> { name, "OTHER" }));
        // None of the names holds a dot, so the joined text has a single separator between schema
        // and table.
        auto description = database.describe(shown + u"." + shown);
        EXPECT_EQ(client::attribute_value(*description, u"name").to_string(), shown);
    }
    // The table the hostile text names is still there.
    EXPECT_TRUE(cluster().run_sql(kName, "SELECT 1 FROM \"x');DROP TABLE t;--\".\"x');DROP TABLE t;--\""));
}

}
}
