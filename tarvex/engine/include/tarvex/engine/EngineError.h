#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvex::engine {

// A failure of the embedded backend: a server error number (tarvex/ServerErrors.h), a message
// that never holds a password, SQLite's own result code (0 when SQLite was not involved) and
// the statement that failed (empty when none).
class EngineError : public std::runtime_error {
public:
    // The message is the standard text of the number's kind, ": " and `detail`.
    EngineError(std::int32_t number, std::string_view detail, int sqlite_code = 0, std::string statement = {});

    // The same failure with `context` added to the end of its message, and no statement.
    [[nodiscard]] EngineError with_context(std::string_view context) const;

    std::int32_t number() const noexcept { return m_number; }
    const std::string& message() const noexcept { return m_message; }
    int sqlite_code() const noexcept { return m_sqlite_code; }
    const std::string& statement() const noexcept { return m_statement; }

private:
    struct WholeMessage { };
    EngineError(WholeMessage, std::int32_t number, std::string message, int sqlite_code, std::string statement);

    std::int32_t m_number = 0;
    std::string m_message;
    int m_sqlite_code = 0;
    std::string m_statement;
};

}
