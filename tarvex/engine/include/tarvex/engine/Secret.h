#pragma once

#include <string>

namespace tarvex::engine {

// Overwrites every byte `text` holds and empties it, in a way the compiler keeps, so that no copy
// of a password stays behind in memory that is freed or used again.
void wipe(std::string& text) noexcept;

// Wipes a text when the scope ends, however it ends.
class WipedOnExit {
public:
    explicit WipedOnExit(std::string& text) noexcept
        : m_text(text)
    {
    }
    ~WipedOnExit() { wipe(m_text); }
    WipedOnExit(const WipedOnExit&) = delete;
    WipedOnExit& operator=(const WipedOnExit&) = delete;

private:
    std::string& m_text;
};

}
