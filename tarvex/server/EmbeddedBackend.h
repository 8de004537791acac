#pragma once

#include "Backend.h"
#include "tarvex/engine/Connection.h"

#include <memory>

namespace tarvex::server {

// The embedded engine on SQLite behind the seam.
class EmbeddedBackend final : public Backend {
public:
    // Takes sole ownership of the connection, which must not be null because the other members
    // dereference it.
    explicit EmbeddedBackend(std::unique_ptr<engine::Connection> connection)
        : m_connection(std::move(connection))
    {
    }

    Rows query(std::string_view sql, std::span<const backend::BindValue> binds) override;
    Outcome execute(std::string_view sql, std::span<const backend::BindValue> binds) override;
    backend::ObjectDescription describe(std::string_view name) override;
    std::string quoted_name(std::string_view shown) override;
    std::unique_ptr<RowStream> open_rows(std::string_view sql, std::span<const backend::BindValue> binds) override;

    void set_time_limit(std::chrono::milliseconds limit) override
    {
        m_connection->statement_limit().set_time_limit(limit);
    }
    std::chrono::milliseconds time_limit() const noexcept override
    {
        return m_connection->statement_limit().time_limit();
    }
    void cancel() noexcept override { m_connection->statement_limit().cancel(); }
    void begin_call() override { m_connection->statement_limit().begin_call(); }
    void end_call() noexcept override { m_connection->statement_limit().end_call(); }

    engine::Connection& connection() noexcept { return *m_connection; }

private:
    std::unique_ptr<engine::Connection> m_connection;
};

}
