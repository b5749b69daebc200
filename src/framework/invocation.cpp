#include "framework/invocation.h"

namespace fw {

Reply::Reply(Sink sink)
    : m_state(std::make_shared<State>())
{
    m_state->sink = std::move(sink);
}

Reply::~Reply()
{
    if (m_state && !answered())
        answer(false, "the command ended without an answer");
}

void Reply::resolve(Json value)
{
    answer(true, std::move(value));
}

void Reply::reject(Json value)
{
    answer(false, std::move(value));
}

bool Reply::answered() const
{
    if (!m_state)
        return true;
    std::lock_guard guard(m_state->lock);
    return m_state->done;
}

void Reply::answer(bool ok, Json value)
{
    if (!m_state)
        return;
    Sink sink;
    {
        std::lock_guard guard(m_state->lock);
        if (m_state->done)
            return;
        m_state->done = true;
        sink = std::move(m_state->sink);
    }
    if (sink)
        sink(ok, std::move(value));
}

}
