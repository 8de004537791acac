#pragma once

#include "tarvex/backend/BackendError.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvex::engine {

// A failure of the embedded backend: the seam's error with SQLite's own result code as the
// backend's code (0 when SQLite was not involved), so the server reads it as any backend's.
class EngineError : public backend::BackendError {
public:
    // The message is the standard text of the number's kind, ": " and `detail`.
    EngineError(std::int32_t number, std::string_view detail, int sqlite_code = 0, std::string statement = {});

    // The same failure with `context` added to the end of its message, and no statement.
    [[nodiscard]] EngineError with_context(std::string_view context) const;

    int sqlite_code() const noexcept { return code().sqlite_code(); }

private:
    explicit EngineError(backend::BackendError failure) noexcept
        : backend::BackendError(std::move(failure))
    {
    }
};

}
