#include "PostgresSupport.h"

#include <fmt/format.h>

// The control's statements over names PostgreSQL reads only in quotes (mixed case as ORMs make
// them, keywords, spaces), and over names it folds, which stay as they are shown; each statement
// runs on the server.
namespace tarvex::postgres::test {
namespace {

TEST_F(OwnDatabase, StatementsQuoteWhatPostgresReadsOnlyInQuotes)
{
    ASSERT_TRUE(cluster().run_sql(kName,
        "SET ROLE tvx_own;"
        "CREATE TABLE \"Album\" (\"AlbumId\" integer PRIMARY KEY, \"Title\" text, artist_id integer);"
        "CREATE TABLE events (id integer, \"when\" date, \"authorization\" text, \"binary\" text, \"user\" text);"
        "CREATE TABLE \"order lines\" (\"line no\" integer, \"a\"\"b\" text, \"Straße\" text);"
        "CREATE TABLE a_table_whose_name_is_long_enough_to_matter (a_column_whose_name_is_long_too_1 integer,"
        "    a_column_whose_name_is_long_too_2 integer);"
        "INSERT INTO \"Album\" VALUES (1, 'One', 7);"));
    struct Case {
        std::string pick;
        std::string statement;
    };
    const Case cases[] = {
        { "PUBLIC/Album", "SELECT \"AlbumId\", \"Title\", ARTIST_ID FROM PUBLIC.\"Album\" -> 1" },
        { "PUBLIC/EVENTS", "SELECT ID, \"when\", \"authorization\", \"binary\", \"user\" FROM PUBLIC.EVENTS -> 0" },
        { "PUBLIC/order lines", "SELECT \"line no\", \"a\"\"b\", \"Straße\" FROM PUBLIC.\"order lines\" -> 0" },
        { "PUBLIC/Album,PUBLIC/A_TABLE_WHOSE_NAME_IS_LONG_ENOUGH_TO_MATTER",
            "SELECT PUBLIC.\"Album\".\"AlbumId\" \"PUBLIC_Album_AlbumId\", PUBLIC.\"Album\".\"Title\" "
            "\"PUBLIC_Album_Title\", PUBLIC.\"Album\".ARTIST_ID \"PUBLIC_Album_ARTIST_ID\", "
            "PUBLIC.A_TABLE_WHOSE_NAME_IS_LONG_ENOUGH_TO_MATTER.A_COLUMN_WHOSE_NAME_IS_LONG_TOO_1 "
            "PUBLIC_A_TABLE_WHOSE_NAME_IS_LONG_ENOUGH_TO_MATTER_A_COLUMN_WHO, "
            "PUBLIC.A_TABLE_WHOSE_NAME_IS_LONG_ENOUGH_TO_MATTER.A_COLUMN_WHOSE_NAME_IS_LONG_TOO_2 "
            "PUBLIC_A_TABLE_WHOSE_NAME_IS_LONG_ENOUGH_TO_MATTER_A_COLUMN_W_2 "
            "FROM PUBLIC.\"Album\", PUBLIC.A_TABLE_WHOSE_NAME_IS_LONG_ENOUGH_TO_MATTER -> 0" },
    };
    std::vector<std::string> command { VYN_HOST, std::string(VYN_SCRIPTS) + "/pg_statements.lua", "own", "TVX_OWN",
        password };
    std::string expected;
    for (const auto& c : cases) {
        command.push_back(c.pick);
        expected += c.statement + "\n";
    }
    auto outcome = run_program(command,
        { std::string("VYN_REGISTRY=") + VYN_REGISTRY_FILE, std::string("TVX_ALIASES=") + std::getenv("TVX_ALIASES") });
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(outcome.output, expected);
}

}
}
