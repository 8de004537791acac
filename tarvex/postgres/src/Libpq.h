#pragma once

// Owning handles of libpq's connection and result objects, and the server's failures as errors.

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <string_view>

namespace tarvex::postgres {

struct ConnectionCloser {
    void operator()(PGconn* connection) const noexcept { PQfinish(connection); }
};
using ConnectionHandle = std::unique_ptr<PGconn, ConnectionCloser>;

struct ResultClearer {
    void operator()(PGresult* result) const noexcept { PQclear(result); }
};
using ResultHandle = std::unique_ptr<PGresult, ResultClearer>;

// "the PostgreSQL server on HOST port PORT", for messages; never more of the connection.
std::string server_name(const PGconn* connection);

// Reads what is left of a pipeline's results, through its synchronisation, and leaves pipeline
// mode; nothing where the connection is not in it.
void end_pipeline(PGconn* connection) noexcept;

// The result when its status is `expected`; otherwise raises the failure: a lost connection as
// backend_unavailable naming the server, a server error by its SQLSTATE with the server's message
// and the statement.
ResultHandle checked(PGconn* connection, PGresult* result, ExecStatusType expected, std::string_view sql);

}
