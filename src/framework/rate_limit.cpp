/*
 * Keeps a window of the times that were allowed; allow first drops the times at least a whole span
 * old, then counts what is left.
 */
#include "framework/rate_limit.h"

namespace fw {

RateLimit::RateLimit(size_t count, Clock::duration span)
    : m_count(count)
    , m_span(span)
{
}

bool RateLimit::allow(Clock::time_point now)
{
    while (!m_times.empty() && now - m_times.front() >= m_span)
        m_times.pop_front();
    if (m_times.size() >= m_count)
        return false;
    m_times.push_back(now);
    return true;
}

}
