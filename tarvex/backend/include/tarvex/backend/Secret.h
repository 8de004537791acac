#pragma once

#include <cstring>
#include <string>

namespace tarvex::backend {

// Overwrites every byte `text` holds, up to its capacity, in a way the compiler keeps, and empties
// it: no copy of a password stays behind in memory that is freed or used again.
inline void wipe(std::string& text) noexcept
{
    text.resize(text.capacity());
    explicit_bzero(text.data(), text.size());
    text.clear();
}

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
