#include "tarvex/backend/BackendError.h"
#include "tarvex/backend/Placeholders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvex::backend {
namespace {

TEST(BackendError, ItsDescriptionHoldsTheBackendsOwnCodeAndTheStatement)
{
    struct Case {
        BackendCode code;
        std::string statement;
        std::string ending;
    };
    for (const auto& [code, statement, ending] : std::vector<Case> {
             { BackendCode::sqlite(19), "select 1", ": no (SQLite code 19) in: select 1" },
             { BackendCode::sqlstate("42P01"), "select 1", ": no (SQLSTATE 42P01) in: select 1" },
             { BackendCode::sqlstate("42P01"), "", ": no (SQLSTATE 42P01)" },
             { BackendCode {}, "select 1", ": no in: select 1" },
             { BackendCode::sqlstate(""), "", ": no" },
         }) {
        BackendError failure(server_error::sql_error, "no", code, statement);
        EXPECT_TRUE(failure.host_message().ends_with(ending)) << failure.host_message();
        EXPECT_TRUE(failure.message().ends_with(": no")) << failure.message();
        EXPECT_EQ(failure.message(), failure.what());
        EXPECT_EQ(failure.number(), server_error::sql_error);
    }
}

TEST(BackendError, ContextEndsTheMessageKeepsTheCodeAndDropsTheStatement)
{
    BackendError failure(server_error::busy, "locked", BackendCode::sqlite(5), "update t set a = 1");
    auto placed = failure.with_context(" (HALVO.db)");
    EXPECT_TRUE(placed.message().ends_with("locked (HALVO.db)")) << placed.message();
    EXPECT_TRUE(placed.host_message().ends_with("locked (HALVO.db) (SQLite code 5)")) << placed.host_message();
    EXPECT_EQ(placed.number(), server_error::busy);
    EXPECT_TRUE(placed.statement().empty());
}

TEST(Placeholders, EveryValueNeedsAPlaceholderAndEveryPlaceholderAValue)
{
    struct Case {
        std::vector<int> placeholders;
        std::size_t values;
        bool accepted;
    };
    for (const auto& [placeholders, values, accepted] : std::vector<Case> {
             { {}, 0, true },
             { { 1, 2 }, 2, true },
             { { 2, 1, 2 }, 2, true },
             { { 1 }, 2, false },
             { { 1, 3 }, 2, false },
             { { 0 }, 1, false },
             { {}, 1, false },
         }) {
        if (accepted) {
            EXPECT_NO_THROW(check_placeholders(placeholders, values, "sql"));
            continue;
        }
        try {
            check_placeholders(placeholders, values, "sql");
            ADD_FAILURE() << placeholders.size() << " placeholders, " << values << " values were accepted";
        } catch (const BackendError& failure) {
            EXPECT_EQ(failure.number(), server_error::bind_mismatch);
            EXPECT_EQ(failure.statement(), "sql");
        }
    }
}

}
}
