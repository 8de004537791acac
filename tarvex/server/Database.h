#pragma once

#include "ServerObject.h"
#include "tarvex/engine/Connection.h"

#include <memory>

namespace tarvex::server {

// An open database: queries (dynasets), other statements, and descriptions of schema objects.
class Database final : public ServerObject<Database> {
public:
    Database(std::shared_ptr<ErrorLog> log, std::unique_ptr<engine::Connection> connection);
    static const vyn::DispatchTable<Database>& dispatch_table();

    void* query_interface(const vyn::Guid& requested) noexcept override;

    engine::Connection& connection() noexcept { return *m_connection; }

    vyn::Variant create_dynaset(const vyn::String& sql, std::span<const vyn::Variant> values);
    vyn::Variant execute_sql(const vyn::String& sql, std::span<const vyn::Variant> values);
    vyn::Variant describe(const vyn::String& name);

private:
    std::unique_ptr<engine::Connection> m_connection;
};

}
