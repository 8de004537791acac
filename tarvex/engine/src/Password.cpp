#include "Password.h"

#include "tarvex/ServerErrors.h"
#include "tarvex/engine/EngineError.h"

#include <sodium.h>

namespace tarvex::engine {

namespace {

void ensure_sodium()
{
    // The static runs this once, even with several threads. sodium_init returns 1 when already
    // initialized, so 0 and above mean success.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw EngineError(server_error::out_of_memory, "the password library cannot start");
}

}

std::string hash_password(std::string_view password)
{
    ensure_sodium();
    char hash[crypto_pwhash_STRBYTES] {};
    if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw EngineError(server_error::out_of_memory, "cannot hash the password");
    return hash;
}

bool verify_password(const std::string& hash, std::string_view password)
{
    ensure_sodium();
    if (hash == kNoLogin) {
        verify_nothing(password);
        return false;
    }
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void verify_nothing(std::string_view password)
{
    static const std::string dummy = hash_password("tarvex");
    // Only the time it takes matters.
    (void)verify_password(dummy, password);
}

}
