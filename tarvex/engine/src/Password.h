#pragma once

#include <string>
#include <string_view>

namespace tarvex::engine {

// A salted Argon2id hash of the password (libsodium, interactive limits), as a text.
[[nodiscard]] std::string hash_password(std::string_view password);

// The hash of a user nobody logs in as (until a password is set): it matches no password.
inline constexpr const char* kNoLogin = "";

// Whether the password matches the hash. A malformed hash, kNoLogin among them, matches nothing,
// in as long as a verification takes.
[[nodiscard]] bool verify_password(const std::string& hash, std::string_view password);

// Takes as long as a verification, for logins of unknown users.
void verify_nothing(std::string_view password);

}
