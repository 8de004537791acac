#include "Libpq.h"

#include "tarvex/ServerErrors.h"
#include "tarvex/backend/BackendError.h"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace tarvex::postgres {

namespace {

// Server errors by SQLSTATE (a whole class where the code ends in "000"); any other is an SQL error.
constexpr std::array<std::pair<std::string_view, std::int32_t>, 11> kErrorNumbers { {
    { "42501", server_error::no_privilege },
    { "40P01", server_error::busy },
    { "55P03", server_error::busy },
    { "40001", server_error::busy },
    { "53200", server_error::out_of_memory },
    { "53100", server_error::io_error },
    { "58030", server_error::io_error },
    { "XX001", server_error::corrupt_database },
    { "XX002", server_error::corrupt_database },
    { "08000", server_error::backend_unavailable },
    { "57014", server_error::statement_cancelled },
} };

std::int32_t error_number(std::string_view state)
{
    for (auto [code, number] : kErrorNumbers) {
        if (code == state || (code.ends_with("000") && state.substr(0, 2) == code.substr(0, 2)))
            return number;
    }
    return server_error::sql_error;
}

// The server's message with its DETAIL and HINT where it gives them.
std::string server_message(const PGresult* result)
{
    const char* message = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    if (!message)
        return "the server gave no rows where rows were expected";
    std::string text = message;
    if (const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL))
        text += fmt::format(" DETAIL: {}", detail);
    if (const char* hint = PQresultErrorField(result, PG_DIAG_MESSAGE_HINT))
        text += fmt::format(" HINT: {}", hint);
    return text;
}

}

std::string server_name(const PGconn* connection)
{
    const char* host = PQhost(connection);
    const char* port = PQport(connection);
    return fmt::format("the PostgreSQL server on {} port {}", host && *host ? host : "the local socket",
        port && *port ? port : "5432");
}

void end_pipeline(PGconn* connection) noexcept
{
    while (PQpipelineStatus(connection) != PQ_PIPELINE_OFF && !PQexitPipelineMode(connection)) {
        PGresult* left = PQgetResult(connection);
        if (!left && PQstatus(connection) != CONNECTION_OK)
            break;
        PQclear(left);
    }
}

ResultHandle checked(PGconn* connection, PGresult* result, ExecStatusType expected, std::string_view sql)
{
    ResultHandle handle(result);
    if (handle && PQresultStatus(result) == expected)
        return handle;
    if (PQstatus(connection) == CONNECTION_BAD)
        throw backend::BackendError(server_error::backend_unavailable,
            fmt::format("the connection to {} was lost; connect again", server_name(connection)));
    if (!handle)
        throw backend::BackendError(server_error::out_of_memory, "libpq gave no result");
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    throw backend::BackendError(error_number(state ? state : ""), server_message(result),
        state ? backend::BackendCode::sqlstate(state) : backend::BackendCode {}, std::string(sql));
}

}
