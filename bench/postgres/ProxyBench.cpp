// Round trips a statement costs: the same statements on a session reached directly and on one
// reached through a forwarder that delays each round trip 5 ms (DelayingProxy.h), interleaved.
// The growth of the time, in round trips of 5 ms a statement, prints as
// "ratio postgres_round_trips_per_statement <measured> <goal> spread <percent>".

#include "BenchDatabase.h"
#include "DelayingProxy.h"
#include "RatioReporter.h"

#include "Session.h"
#include "tarvex/CatalogQueries.h"
#include "tarvex/Client.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace vyn;
using vyn::bench::postgres::BenchDatabase;
using vyn::bench::postgres::DelayingProxy;

constexpr auto kDelay = std::chrono::milliseconds(5);
// What one operation sends: a user's statement read as a dynaset, one run by ExecuteSQL, and a
// catalog query of the control.
constexpr int kStatements = 3;

struct Sessions {
    Ref<Dispatch> direct;
    Ref<Dispatch> delayed;
};
Sessions* g_sessions = nullptr;

void read_all(const tarvex::client::Dynaset& rows)
{
    for (auto count = rows.record_count(); count > 0; --count)
        rows.move_next();
}

void operation(benchmark::State& state, const Ref<Dispatch>& session)
{
    tarvex::client::Database database(session);
    for (auto _ : state) {
        read_all(
            database.create_dynaset(u"select id, name from bench.t00001 where id > :1", Variant(std::int32_t { 0 })));
        tarvex::client::checked(session).call(
            "ExecuteSQL", Variant(u"update bench.t00002 set name = :1 where id < 0"), Variant(u"none"));
        read_all(database.create_dynaset(tarvex::catalog::kTablesQuery, Variant(u"WIDE")));
    }
}

Ref<Dispatch> open(const BenchDatabase& database, const char16_t* alias)
{
    return tarvex::client::Session(make<tarvex::server::Session>())
        .open_database(alias, from_utf8("TVX_BENCH/" + database.password()));
}

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const char* cluster = std::getenv("TVX_PG_CLUSTER");
    if (!cluster) {
        std::puts("PostgreSQL proxy benchmark skipped: no cluster running (./run bench starts one where PostgreSQL 15 "
                  "is installed)");
        return 0;
    }
    BenchDatabase database(cluster);
    DelayingProxy proxy(fmt::format("{}/.s.PGSQL.{}", database.socket(), vyn::bench::postgres::kPort), kDelay);
    database.add_alias("delayed", proxy.folder(), proxy.port());
    Sessions sessions { open(database, u"bench"), open(database, u"delayed") };
    g_sessions = &sessions;
    using Reporter = vyn::bench::RatioReporter;
    Reporter::interleave(
        "statements_delayed", [](benchmark::State& state) { operation(state, g_sessions->delayed); },
        "statements_direct", [](benchmark::State& state) { operation(state, g_sessions->direct); },
        [](benchmark::internal::Benchmark* pair) { pair->Unit(benchmark::kMillisecond)->Iterations(10); });
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The time the delay adds, in round trips a statement: (delayed - direct) / delay / statements.
    reporter.median_growth("postgres_round_trips_per_statement", "statements_delayed", "statements_direct",
        std::chrono::duration<double, std::milli>(kDelay).count() * kStatements, 1.2);
    benchmark::Shutdown();
}
