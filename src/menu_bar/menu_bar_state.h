#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

namespace lumivane {

// The menu-bar feature's state shared by the commands, the window events and the panel toggle.
class MenuBar {
public:
    using Clock = std::chrono::steady_clock;

    // Written by set_menu_bar: a sequentially consistent store and a full fence.
    void set_enabled(bool on)
    {
        m_enabled.store(on, std::memory_order_seq_cst);
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    bool enabled() const { return m_enabled.load(std::memory_order_acquire); }

    void set_last_hidden(Clock::time_point when)
    {
        std::lock_guard guard(m_lock);
        m_last_hidden = when;
    }
    // Reads the instant and leaves it empty.
    std::optional<Clock::time_point> take_last_hidden()
    {
        std::lock_guard guard(m_lock);
        auto value = m_last_hidden;
        m_last_hidden.reset();
        return value;
    }

private:
    std::atomic<bool> m_enabled { false };
    std::mutex m_lock;
    std::optional<Clock::time_point> m_last_hidden;
};

}
