/*
 * Runs the headless event loop. run() treats the calling thread as the main thread, calls the
 * program's ready step, hands control once to the test script, then runs queued tasks until exit()
 * sets a code. A script can instead drain the queue itself with pump() or pump_until().
 */
#include "platform/headless/headless.h"

#include <chrono>

namespace headless {

Platform::Platform()
    : m_main_thread(std::this_thread::get_id())
{
    m_monitors.push_back(fw::Monitor { { { 0, 0 }, { 1920, 1080 } }, { { 0, 0 }, { 1920, 1040 } }, 1.0 });
}

Platform::~Platform() = default;

int Platform::run(std::function<void()> on_ready)
{
    // Taken again here because run() may be called on another thread than the constructor;
    // on_main_thread() compares against this value.
    m_main_thread = std::this_thread::get_id();
    m_exit_code.reset();
    on_ready();
    // The script is skipped when the ready step already asked to exit.
    if (m_script && !m_exit_code) {
        auto script = std::move(m_script);
        script(*this);
    }
    while (!m_exit_code) {
        if (auto task = m_queue.take())
            (*task)();
    }
    return *m_exit_code;
}

void Platform::exit(int code)
{
    // A call from another thread reposts itself, so the exit code is only written on the main
    // thread.
    if (!on_main_thread()) {
        post([this, code] { exit(code); });
        return;
    }
    // The first code wins; later exit calls keep it.
    if (!m_exit_code)
        m_exit_code = code;
    // Wake the loop so that it sees the exit.
    post([] {});
}

void Platform::post(std::function<void()> task)
{
    m_queue.push(std::move(task));
}

void Platform::pump()
{
    while (auto task = m_queue.try_take())
        (*task)();
}

bool Platform::pump_until(std::function<bool()> const& pred, int timeout_ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        pump();
        if (pred())
            return true;
        // The deadline is checked after pred, so pred is tested at least once even with a timeout
        // of 0.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        m_queue.wait_for(std::chrono::milliseconds(5));
    }
}

}
