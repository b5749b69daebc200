/*
 * Builds a checked JSON body into its value on first read and carries the one-shot reply to a
 * page's call. Invocation::json swaps the payload from CheckedJson to Json in place, so later
 * reads and duplicate_keys use the built value. Reply keeps its sink and done flag in shared state
 * behind a mutex, so the first answer takes the sink and any later one finds done set.
 */
#include "framework/invocation.h"

#include "framework/strict_json.h"

#include <string_view>

namespace fw {

Json const* Invocation::json() const
{
    if (auto* checked = std::get_if<CheckedJson>(&payload)) {
        auto built = build_checked_json(
            std::string_view(reinterpret_cast<char const*>(checked->text.data()), checked->text.size()));
        // The text passed the same reader's check, so it builds; were it ever not to, the call has
        // no arguments rather than made-up ones.
        if (built) {
            m_duplicate_keys = std::move(built->duplicate_keys);
            payload = std::move(built->value);
        } else {
            payload = Json();
        }
    }
    return std::get_if<Json>(&payload);
}

// Calls json() first, since the duplicate keys are only known once the checked text has been
// built.
std::vector<std::string> const& Invocation::duplicate_keys() const
{
    (void)json();
    return m_duplicate_keys;
}

Reply::Reply(Sink sink)
    : m_state(std::make_shared<State>())
{
    m_state->sink = std::move(sink);
}

Reply::~Reply()
{
    // A moved-from reply has no state and sends nothing.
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
    // The sink is taken out under the lock and called after it is released; done is set first, so
    // a second answer returns early.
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
