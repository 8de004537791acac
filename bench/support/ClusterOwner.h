#pragma once

#include <pwd.h>
#include <unistd.h>

#include <string>

namespace vyn::bench {

// The role the build tree's PostgreSQL cluster's owner logs in as, by the operating system's word
// (samples/tvxpg/cluster.sh): the system user vyntree-pg when run as root.
inline std::string cluster_owner()
{
    if (::geteuid() == 0)
        return "vyntree-pg";
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : "";
}

}
