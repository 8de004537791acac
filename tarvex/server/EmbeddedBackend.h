#pragma once

#include "Backend.h"

#include <memory>

namespace tarvex::server {

// The embedded engine on SQLite behind the seam.
class EmbeddedBackend final : public Backend {
public:
    explicit EmbeddedBackend(std::unique_ptr<engine::Connection> connection)
        : m_connection(std::move(connection))
    {
    }

    Rows query(std::string_view sql, std::span<const engine::BindValue> binds) override;
    Outcome execute(std::string_view sql, std::span<const engine::BindValue> binds) override;
    engine::ObjectDescription describe(std::string_view name) override;
    std::string quoted_name(std::string_view shown) override;

    engine::Connection& connection() noexcept { return *m_connection; }

private:
    std::unique_ptr<engine::Connection> m_connection;
};

}
