#pragma once

#include "ServerObject.h"

#include <chrono>

namespace tarvex::server {

// The class of the ProgID: opens databases by alias and keeps the record of the last failure.
class Session final : public ServerObject<Session> {
public:
    Session();
    static const vyn::DispatchTable<Session>& dispatch_table();

    // Opens the database of an alias with a connect text "USER/password".
    vyn::Variant open_database(const vyn::String& alias, const vyn::String& connect);

private:
    // The time limit the databases it opens start with.
    std::chrono::milliseconds m_time_limit { 0 };
};

}
