#include "framework/rate_limit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(RateLimit, AllowsAtMostCountInAnySpan)
{
    struct Case {
        std::chrono::milliseconds at; // since the start
        bool allowed;
    };
    // Three a minute.
    std::vector<Case> const cases {
        { 0ms, true },
        { 1s, true },
        { 2s, true },
        { 3s, false }, // a fourth within the minute
        { 59'999ms, false }, // the first is not yet a minute old
        { 60s, true }, // the first is: its place is free
        { 60'500ms, false }, // refused ones do not count, but three did in the last minute
        { 61s, true },
        { 62s, true },
        { 62'001ms, false },
        { 10min, true }, // after a quiet while, three again
        { 10min, true },
        { 10min, true },
        { 10min, false },
    };
    fw::RateLimit limit(3, 1min);
    auto start = fw::RateLimit::Clock::time_point {} + 1h;
    for (auto const& c : cases)
        EXPECT_EQ(limit.allow(start + c.at), c.allowed) << c.at.count() << " ms";
}

}
