/*
 * Delivers named events with a JSON payload to page listeners, run as script in a window, and to
 * native callbacks. Page listeners are keyed by window label and event. App::emit reaches every
 * window and then native listeners, while emit_to reaches one window's pages only; both first move
 * themselves onto the main thread by posting a copy of their arguments. EventBus keeps both kinds
 * in maps under one mutex, with ids from one counter. Its queries return snapshots, so callbacks
 * run with the lock released and may add or remove listeners meanwhile.
 */
#include "framework/app.h"
#include "framework/event_bus.h"

#include "framework/bridge_script.h"
#include "framework/platform.h"

namespace fw {

void App::deliver_to_page(std::string const& label, std::string const& event, Json const& payload)
{
    // A snapshot: evaluating script here cannot change the set being walked.
    for (auto const& [id, handler] : m_events->page_listeners(label, event)) {
        Json message = { { "event", event }, { "id", id }, { "payload", payload } };
        // Compact dump with non-ASCII left as is; invalid UTF-8 in a string becomes U+FFFD rather
        // than throwing, so one bad payload cannot stop delivery.
        auto script = std::string("window.") + INTERNALS_GLOBAL + ".runCallback(" + std::to_string(handler) + ", "
            + message.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
        (void)m_platform->eval(label, script);
    }
}

void App::emit(std::string const& event, Json const& payload)
{
    if (!m_platform->on_main_thread()) {
        post([this, event, payload] { emit(event, payload); });
        return;
    }
    for (auto const& label : m_platform->window_labels())
        deliver_to_page(label, event, payload);
    // The shared_ptr copies keep a callback alive even if unlisten removes it while it runs.
    for (auto const& listener : m_events->listeners(event))
        (*listener)(payload);
}

void App::emit_to(std::string const& label, std::string const& event, Json const& payload)
{
    if (!m_platform->on_main_thread()) {
        post([this, label, event, payload] { emit_to(label, event, payload); });
        return;
    }
    deliver_to_page(label, event, payload);
}

uint64_t App::listen(std::string const& event, EventListener listener)
{
    return m_events->add_listener(event, std::move(listener));
}

void App::unlisten(uint64_t id)
{
    m_events->remove_listener(id);
}

uint64_t EventBus::add_page_listener(std::string window_label, std::string event, uint64_t handler)
{
    // Page and native listeners draw from the same counter, so an id names at most one entry
    // across both maps.
    uint64_t id = m_next++;
    std::lock_guard guard(m_lock);
    m_pages[id] = PageListener { std::move(window_label), std::move(event), handler };
    return id;
}

void EventBus::remove_page_listener(uint64_t id, std::string const& window_label)
{
    std::lock_guard guard(m_lock);
    auto it = m_pages.find(id);
    // The id must also belong to the given window, otherwise nothing is removed.
    if (it != m_pages.end() && it->second.window_label == window_label)
        m_pages.erase(it);
}

void EventBus::forget_window(std::string const& window_label)
{
    std::lock_guard guard(m_lock);
    std::erase_if(m_pages, [&](auto const& entry) { return entry.second.window_label == window_label; });
}

std::vector<std::pair<uint64_t, uint64_t>> EventBus::page_listeners(
    std::string const& window_label, std::string const& event) const
{
    std::vector<std::pair<uint64_t, uint64_t>> out;
    std::lock_guard guard(m_lock);
    for (auto const& [id, listener] : m_pages)
        if (listener.window_label == window_label && listener.event == event)
            out.emplace_back(id, listener.handler);
    return out;
}

uint64_t EventBus::add_listener(std::string event, EventListener listener)
{
    uint64_t id = m_next++;
    std::lock_guard guard(m_lock);
    m_natives[id] = NativeListener { std::move(event), std::make_shared<EventListener>(std::move(listener)) };
    return id;
}

void EventBus::remove_listener(uint64_t id)
{
    std::lock_guard guard(m_lock);
    m_natives.erase(id);
}

std::vector<std::shared_ptr<EventListener>> EventBus::listeners(std::string const& event) const
{
    std::vector<std::shared_ptr<EventListener>> out;
    std::lock_guard guard(m_lock);
    for (auto const& [id, listener] : m_natives)
        if (listener.event == event)
            out.push_back(listener.listener);
    return out;
}

}
