#pragma once

#include "vyn/runtime/Dispatch.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vyn::studio {

// How long the work under way has run, told from the calls it makes. The control loads on the UI
// thread, and the event loop waits meanwhile: its calls to the database are the host's only
// moments inside a load. A load starts at its first call and lasts until reset().
class LoadWatch {
public:
    using Clock = std::chrono::steady_clock;
    // Shown once a load passed this, then again at most this often.
    static constexpr std::chrono::milliseconds kShowAfter { 200 };
    static constexpr std::chrono::milliseconds kShowEvery { 100 };

    // `started` hears of each load's first call; `show` gets how long the load has run.
    LoadWatch(std::function<void()> started, std::function<void(Clock::duration)> show);

    void set_clock(std::function<Clock::time_point()> now) { m_now = std::move(now); }
    void called();
    void reset() noexcept { m_start.reset(); }
    // Nothing is told any more (the window that listened goes).
    void stop() noexcept;

private:
    std::function<void()> m_started;
    std::function<void(Clock::duration)> m_show;
    std::function<Clock::time_point()> m_now = Clock::now;
    std::optional<Clock::time_point> m_start;
    std::optional<Clock::time_point> m_shown;
};

// The database object as the control gets it: every member call, on it and on every object it
// hands out (dynasets, fields, descriptions), goes through to the server's object after it told
// the watch. It stands for the server's database, interfaces included.
Ref<Dispatch> watched(Ref<Dispatch> object, std::shared_ptr<LoadWatch> watch);

}
