#pragma once

#include <string>
#include <string_view>

namespace tarvex::engine {

// A salted Argon2id hash of the password (libsodium, interactive limits), as a text.
[[nodiscard]] std::string hash_password(std::string_view password);

// Whether the password matches the hash. A malformed hash matches nothing.
[[nodiscard]] bool verify_password(const std::string& hash, std::string_view password);

// Takes as long as a verification, for logins of unknown users.
void verify_nothing(std::string_view password);

}
