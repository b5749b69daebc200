#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace fw {

// Lets something happen at most `count` times in any span of time `span` long, so that an action
// that answers a fault (reloading a page whose process crashed) cannot repeat as fast as the fault.
class RateLimit {
public:
    using Clock = std::chrono::steady_clock;

    RateLimit(size_t count, Clock::duration span);

    // Whether it may happen at `now`; when it may, it counts as having happened then. Times come in
    // order.
    [[nodiscard]] bool allow(Clock::time_point now);

private:
    size_t m_count;
    Clock::duration m_span;
    std::deque<Clock::time_point> m_times; // of the last span, oldest first
};

}
