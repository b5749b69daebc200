#pragma once

#include "framework/app.h"

#include <array>
#include <chrono>
#include <functional>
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

// The watchdog thread's body: two stages of waiting for the page, each followed by a warning
// with a link to the download page.
class WebView2Watchdog {
public:
    WebView2Watchdog(fw::App& app, Sleeper sleep, std::function<bool()> ending);
    void operator()() const;

private:
    fw::App* m_app;
    Sleeper m_sleep;
    std::function<bool()> m_ending;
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
