#pragma once

#include <cstdint>

namespace tarvex::engine {

enum class Fault : std::uint8_t { OutOfMemory, IoError, Busy };

// For tests: while alive, the fallible SQLite calls of the backend (open, prepare, step, bind,
// exec) are counted from 1, and call number `fail_at` returns `fault` instead of running
// (0: count only). Only one may be alive at a time.
class FaultInjection {
public:
    explicit FaultInjection(std::uint64_t fail_at = 0, Fault fault = Fault::IoError);
    ~FaultInjection();
    FaultInjection(const FaultInjection&) = delete;
    FaultInjection& operator=(const FaultInjection&) = delete;

    // Fallible calls made so far.
    std::uint64_t calls() const noexcept;
    // Whether call number `fail_at` was made and handed the fault's error to its caller.
    bool fired() const noexcept;
};

}
