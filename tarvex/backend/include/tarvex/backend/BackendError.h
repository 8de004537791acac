#pragma once

#include "tarvex/ServerErrors.h"

#include <fmt/format.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace tarvex::backend {

// The backend's own code for a failure: SQLite's result code or the five characters of an
// SQLSTATE; none where the backend gave none.
class BackendCode {
public:
    BackendCode() = default;

    static BackendCode sqlite(int code)
    {
        BackendCode found;
        found.m_sqlite = code;
        return found;
    }
    static BackendCode sqlstate(std::string_view state)
    {
        BackendCode found;
        found.m_sqlstate = state;
        return found;
    }

    // 0 where the code is not SQLite's.
    int sqlite_code() const noexcept { return m_sqlite; }
    // Empty where the code is not an SQLSTATE.
    const std::string& sqlstate() const noexcept { return m_sqlstate; }

    // How a message ends with the code: " (SQLite code 5)", " (SQLSTATE 42P01)", or nothing.
    std::string suffix() const
    {
        if (m_sqlite != 0)
            return fmt::format(" (SQLite code {})", m_sqlite);
        if (!m_sqlstate.empty())
            return fmt::format(" (SQLSTATE {})", m_sqlstate);
        return {};
    }

private:
    int m_sqlite = 0;
    std::string m_sqlstate;
};

// A failure of any backend: a server error number (tarvex/ServerErrors.h), a message that never
// holds a password, the backend's own code and the statement that failed (empty when none).
class BackendError : public std::runtime_error {
public:
    // The message is the standard text of the number's kind, ": " and `detail`.
    BackendError(std::int32_t number, std::string_view detail, BackendCode code = {}, std::string statement = {})
        : BackendError(
            WholeMessage {}, number, server_error::error_text(number, detail), std::move(code), std::move(statement))
    {
    }

    // The same failure with `context` added to the end of its message, and no statement.
    [[nodiscard]] BackendError with_context(std::string_view context) const
    {
        return BackendError(WholeMessage {}, m_number, m_message + std::string(context), m_code, {});
    }

    std::int32_t number() const noexcept { return m_number; }
    const std::string& message() const noexcept { return m_message; }
    const BackendCode& code() const noexcept { return m_code; }
    const std::string& statement() const noexcept { return m_statement; }

    // The failure as a host reads it: the message, the backend's code and the statement.
    std::string host_message() const
    {
        auto text = m_message + m_code.suffix();
        if (!m_statement.empty())
            text += fmt::format(" in: {}", m_statement);
        return text;
    }

private:
    struct WholeMessage { };
    BackendError(WholeMessage, std::int32_t number, std::string message, BackendCode code, std::string statement)
        : std::runtime_error(message)
        , m_number(number)
        , m_message(std::move(message))
        , m_code(std::move(code))
        , m_statement(std::move(statement))
    {
    }

    std::int32_t m_number = 0;
    std::string m_message;
    BackendCode m_code;
    std::string m_statement;
};

}
