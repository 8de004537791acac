#pragma once

#include <memory>
#include <string_view>

namespace tarvex::backend {
class Backend;
}

// The backend on any database that has an ODBC driver, reached through unixODBC.
namespace tarvex::odbc {

// Whether an alias's location names an ODBC data source: "odbc:" and a connection string
// ("odbc:DSN=shop", "odbc:Driver=MariaDB;Socket=/run/db.sock;Database=HALVO").
bool is_odbc_location(std::string_view location) noexcept;

// Connects to the data source of `location` as `user` with `password`, passed as UID and PWD.
// Raises login_failed, backend_unavailable or alias_file_malformed; no message holds the password.
std::unique_ptr<backend::Backend> open(std::string_view location, std::string_view user, std::string_view password);

}
