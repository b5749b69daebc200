#pragma once

#include "framework/app.h"
#include "framework/desktop.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumivane {

// One language's texts of the warning shown when the page never reports that it is up.
struct StartupTexts {
    char const* code;
    char const* title;
    char const* message;
    char const* primary;
    char const* secondary;
};

// en, de, es, fr, it, ja, pt, vi; "en" is also the fallback.
extern std::array<StartupTexts, 8> const DESKTOP_STARTUP_TEXTS;

// How long each stage waits for the page before asking the user.
inline constexpr std::array<std::chrono::seconds, 2> WATCHDOG_STAGES { std::chrono::seconds(20),
    std::chrono::seconds(60) };

inline constexpr char const* WEBVIEW2_DOWNLOAD_PAGE = "https://developer.microsoft.com/microsoft-edge/webview2/";

// The row for the user's preferred languages, most preferred first: the first name whose part
// before "-" or "_", with ASCII capitals made small, equals a row's code; else "en".
StartupTexts const& startup_texts_for(std::vector<std::string> const& languages);

// Waits for the given time; false when the watch must end at once (the program is ending).
using Sleeper = std::function<bool(std::chrono::seconds)>;

// What a detached watchdog shares with the program. It outlives both: the thread reaches the
// application only through it, and stop() takes the application away before the program ends.
class WatchLink {
public:
    explicit WatchLink(fw::App& app);

    // Runs use with the application unless the link was stopped; false when it was. A running use
    // holds stop() back, so the application cannot go away under it.
    bool with_app(std::function<void(fw::App&)> const& use);
    // After it returns no use of the application runs or will start; sleeps and waits end. Called
    // off the loop's thread or once the loop has ended, as a use may wait for the loop.
    void stop();
    bool stopped();

    // Waits for the given time or until stop(); false when stopped.
    bool sleep(std::chrono::seconds time);
    // The answer of the dialog the watchdog asked; nothing when stopped first.
    void answer(bool primary);
    std::optional<bool> wait_for_answer();

private:
    std::mutex m_use; // held through each use of the application
    std::mutex m_lock;
    std::condition_variable m_wake;
    fw::App* m_app;
    std::optional<bool> m_answer;
};

// The watchdog thread's body: two stages of waiting for the page, each followed by a warning
// with a link to the download page.
class WebView2Watchdog {
public:
    WebView2Watchdog(std::shared_ptr<WatchLink> link, Sleeper sleep);
    void operator()() const;

private:
    // Asks on the main thread and waits for the answer; nothing when the program ends first.
    std::optional<bool> ask(fw::MessageDialogOptions const& options) const;

    std::shared_ptr<WatchLink> m_link;
    Sleeper m_sleep;
};

// Starts the watchdog on a detached thread of its own; fatal ("failed to spawn thread") when the
// thread cannot be made.
void start_watchdog(fw::App& app);

// Ends every watchdog started so far at its next step; called once the event loop has ended, so
// that no watchdog reaches for an application that is going away.
void stop_watchdogs();

// Replaces the real sleep of watchdogs started from now on (nullptr puts it back).
void set_watchdog_sleeper(Sleeper sleeper);

}
