#include "PostgresSupport.h"

#include <cstdio>
#include <cstdlib>

// The PostgreSQL tests run where ./run test (or CI) started the throwaway cluster. Elsewhere they
// skip with one line; in CI (CI set) a missing cluster fails them.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (!tarvex::postgres::test::running_cluster()) {
        if (std::getenv("CI")) {
            std::fputs("PostgreSQL tests: no cluster is running (TVX_PG_CLUSTER), and CI must run them\n", stderr);
            return 1;
        }
        std::puts(
            "PostgreSQL tests skipped: no cluster running (./run test starts one where PostgreSQL 15 is installed)");
        return 77;
    }
    return RUN_ALL_TESTS();
}
