#pragma once

#include "Backend.h"
#include "ServerObject.h"

#include <memory>

namespace tarvex::server {

// An open database: queries (dynasets), other statements, and descriptions of schema objects; the
// time limit of its calls and a cancel of the one running.
class Database final : public ServerObject<Database> {
public:
    Database(std::shared_ptr<ErrorLog> log, std::unique_ptr<Backend> backend);
    static const vyn::DispatchTable<Database>& dispatch_table();

    void* query_interface(const vyn::Guid& requested) noexcept override;

    Backend& backend() noexcept { return *m_backend; }

    vyn::Variant create_dynaset(const vyn::String& sql, std::span<const vyn::Variant> values);
    vyn::Variant execute_sql(const vyn::String& sql, std::span<const vyn::Variant> values);
    vyn::Variant describe(const vyn::String& name);
    vyn::Variant quoted_name(const vyn::String& name);

private:
    std::shared_ptr<Backend> m_backend;
};

}
