#pragma once

// Who listens to which event: the handlers pages registered, by window, and the program's own
// listeners. Thread-safe; delivery is the application's business.

#include "framework/json.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace fw {

using EventListener = std::function<void(Json const& payload)>;

class EventBus {
public:
    // A page's handler of event in the window; returns the listener's id.
    uint64_t add_page_listener(std::string window_label, std::string event, uint64_t handler);
    // Only the window that registered a listener may remove it.
    void remove_page_listener(uint64_t id, std::string const& window_label);
    // The window is gone, or its page was replaced: its pages listen no more.
    void forget_window(std::string const& window_label);
    // (listener id, page handler) of the window's listeners of event.
    std::vector<std::pair<uint64_t, uint64_t>> page_listeners(
        std::string const& window_label, std::string const& event) const;

    uint64_t add_listener(std::string event, EventListener listener);
    void remove_listener(uint64_t id);
    std::vector<std::shared_ptr<EventListener>> listeners(std::string const& event) const;

private:
    struct PageListener {
        std::string window_label;
        std::string event;
        uint64_t handler;
    };
    struct NativeListener {
        std::string event;
        std::shared_ptr<EventListener> listener;
    };
    mutable std::mutex m_lock;
    std::map<uint64_t, PageListener> m_pages;
    std::map<uint64_t, NativeListener> m_natives;
    std::atomic<uint64_t> m_next { 1 };
};

}
