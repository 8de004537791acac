/*
 * Builds the engine's exceptions: the public constructor formats a number and a detail into the
 * full message, and the other one stores a message as given.
 */
#include "tarvex/engine/EngineError.h"

#include "tarvex/ServerErrors.h"

namespace tarvex::engine {

EngineError::EngineError(std::int32_t number, std::string_view detail, int sqlite_code, std::string statement)
    : EngineError(WholeMessage {}, number, server_error::error_text(number, detail), sqlite_code, std::move(statement))
{
}

EngineError::EngineError(WholeMessage, std::int32_t number, std::string message, int sqlite_code, std::string statement)
    : std::runtime_error(message)
    , m_number(number)
    , m_message(std::move(message))
    , m_sqlite_code(sqlite_code)
    , m_statement(std::move(statement))
{
}

EngineError EngineError::with_context(std::string_view context) const
{
    std::string message = m_message;
    message += context;
    // The message is already formatted, so it bypasses error_text; the copy carries no statement.
    return EngineError(WholeMessage {}, m_number, std::move(message), m_sqlite_code, {});
}

}
