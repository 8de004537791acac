#pragma once

// The cases of a statement stopped by its time limit or by a cancel, shared by both backends' tests.

#include "vyn/runtime/Dispatch.h"
#include "vyn/test/Errors.h"

#include "tarvex/ServerErrors.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace tarvex::test {

enum class StopBy : std::uint8_t { TimeLimit, Cancel };

struct StopCase {
    const char* name;
    StopBy by;
    // What runs: 'D' CreateDynaset of `sql`, 'C' RecordCount of its dynaset, 'E' ExecuteSQL.
    char call;
    const char16_t* sql;
};

// Runs the case's call on `database` and gives the number it raised. A time limit case runs with
// a limit of 200 ms; a cancel case has another thread call Cancel every 30 ms until the call ends
// (Cancel does nothing before it starts), under a limit of 20 s, so that a cancel gone astray
// ends the case with the wrong number rather than never.
inline std::int32_t stopped_number(const vyn::Ref<vyn::Dispatch>& database, const StopCase& c)
{
    using vyn::Variant;
    database->put("StatementTimeLimit", Variant(c.by == StopBy::TimeLimit ? 200 : 20000));
    auto run = [&] {
        if (c.call == 'E') {
            database->call("ExecuteSQL", Variant(c.sql));
            return;
        }
        auto rows = database->call("CreateDynaset", Variant(c.sql), Variant(0)).to_object();
        if (c.call == 'C')
            rows->get("RecordCount");
    };
    std::atomic<bool> done = false;
    std::thread canceller;
    if (c.by == StopBy::Cancel) {
        canceller = std::thread([&] {
            while (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                database->call("Cancel");
            }
        });
    }
    auto number = vyn::test::error_of(run);
    done = true;
    if (canceller.joinable())
        canceller.join();
    return number;
}

inline std::int32_t expected_number(const StopCase& c)
{
    return c.by == StopBy::TimeLimit ? server_error::time_limit_passed : server_error::statement_cancelled;
}

}
