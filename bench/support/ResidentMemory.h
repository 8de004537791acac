#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string_view>

namespace vyn::bench {

// The resident memory of this process, in KiB.
inline long resident_kib()
{
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The host's memory after the tenth of ten runs of `session` against after the first: what a
// session leaves behind stays flat. Prints "ratio <name> <measured> <goal> (...)".
template<class Session>
void print_memory_after_ten_sessions(std::string_view name, Session&& session, double goal)
{
    session();
    long first = resident_kib();
    for (int count = 2; count <= 10; ++count)
        session();
    long tenth = resident_kib();
    std::printf("ratio %.*s %.2f %.2f (%ld KiB against %ld KiB)\n", static_cast<int>(name.size()), name.data(),
        static_cast<double>(tenth) / static_cast<double>(first), goal, tenth, first);
}

}
