#pragma once

#include <memory>
#include <string_view>

namespace tarvex::backend {
class Backend;
}

// The backend on a PostgreSQL server, reached with libpq.
namespace tarvex::postgres {

// Whether an alias's location names a PostgreSQL server: a libpq connection URI
// ("postgresql://...", "postgres://...") or a "service=" connection text.
bool is_server_location(std::string_view location) noexcept;

// Logs in to the server at `location` as `user` with `password` (empty: libpq's own password
// file); the session makes no object on the server. Raises login_failed, unknown_database,
// too_many_connections, startup_option_refused, backend_unavailable or alias_file_malformed; no
// message holds the password.
std::unique_ptr<backend::Backend> open(std::string_view location, std::string_view user, std::string_view password);

}
