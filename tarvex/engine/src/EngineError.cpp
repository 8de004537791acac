#include "tarvex/engine/EngineError.h"

namespace tarvex::engine {

EngineError::EngineError(std::int32_t number, std::string message, int sqlite_code, std::string statement)
    : std::runtime_error(message)
    , m_number(number)
    , m_message(std::move(message))
    , m_sqlite_code(sqlite_code)
    , m_statement(std::move(statement))
{
}

}
