#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace vyn::tools {

// Called first thing in main: a write past the file size limit (ulimit -f) then fails with
// EFBIG, which the program reports as the error it is, instead of the kernel's SIGXFSZ ending
// the program without a word.
inline void report_file_size_limit_as_error()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

// The exit status of a program that would end with `status`: 1, with a message naming
// `program`, when what it wrote to standard output did not all reach it.
inline int checked_exit_status(const char* program, int status)
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", program, std::strerror(errno));
    return 1;
}

}
