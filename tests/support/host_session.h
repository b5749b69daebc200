/*
 * Builds an App on the headless platform with the opener, updater, process, notification, dialog
 * and fs components, the menu bar state and the program's command dispatcher. It keeps a raw
 * pointer to the platform, which the builder then owns. run() executes a test body inside the
 * event loop. call() and call_bytes() invoke a command from a page and return the result as an
 * Answer. Commands need the loop to be pumped until their pending call completes.
 */
#pragma once

// Runs the program's commands and components on the headless backend, with an App the test can
// reach (to create a "panel" window, for instance).

#include "framework/app.h"
#include "framework/components/dialog.h"
#include "framework/components/fs.h"
#include "framework/components/notification.h"
#include "framework/components/opener.h"
#include "framework/components/process.h"
#include "framework/components/updater.h"
#include "menu_bar/menu_bar_state.h"
#include "platform/headless/headless.h"
#include "program/build_context.h"
#include "program/commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace testing_support {

// Result of a command call: ok is false by default, and on a local failure value holds the error
// text.
struct Answer {
    bool ok { false };
    fw::Json value;
};

class HostSession {
public:
    // restart_executable: the program the process component's restart runs, when not this one.
    explicit HostSession(fw::UpdaterOptions updater = {}, std::optional<std::filesystem::path> restart_executable = {})
    {
        // The raw pointer is taken before the unique_ptr is moved into the builder, so the
        // platform stays reachable after ownership moves.
        auto platform = std::make_unique<headless::Platform>();
        m_platform = platform.get();
        fw::Builder builder(std::move(platform));
        builder.component(std::make_unique<fw::Opener>())
            .component(std::make_unique<fw::Updater>(std::move(updater)))
            .component(std::make_unique<fw::Process>(std::move(restart_executable)))
            .component(std::make_unique<fw::NotificationComponent>())
            .component(std::make_unique<fw::Dialog>())
            .component(std::make_unique<fw::Fs>());
        builder.manage(std::make_shared<lumivane::MenuBar>());
        builder.invoke_handler(lumivane::dispatch_command);
        // On failure the error is reported to the test and m_app stays empty.
        auto app = builder.build(lumivane::build_app_context(fw::embedded_web_assets()));
        if (!app)
            ADD_FAILURE() << app.error();
        else
            m_app = std::move(*app);
    }

    // Runs body inside the event loop, then ends the loop.
    void run(std::function<void()> body)
    {
        // The body is captured by reference, which is sound because m_app->run() returns only
        // after the script has ended the loop with exit(0).
        m_platform->set_script([&](headless::Platform&) {
            body();
            m_platform->exit(0);
        });
        m_app->run();
    }

    fw::App& app() { return *m_app; }
    headless::Platform& platform() { return *m_platform; }

    // Calls a command from the window's page and waits for the answer.
    Answer call(std::string const& label, std::string const& command, fw::Json args = fw::Json::object(),
        headless::CallOptions options = {})
    {
        // A label with no page answers a failed Answer carrying "no page <label>" as its value,
        // without invoking anything.
        auto* page = m_platform->page(label);
        if (!page)
            return Answer { false, "no page " + label };
        return wait(page->invoke(command, std::move(args), std::move(options)));
    }
    Answer call_bytes(
        std::string const& label, std::string const& command, fw::Bytes body, headless::CallOptions options = {})
    {
        auto* page = m_platform->page(label);
        if (!page)
            return Answer { false, "no page " + label };
        return wait(page->invoke_bytes(command, std::move(body), std::move(options)));
    }
    Answer wait(std::shared_ptr<headless::PendingCall> const& pending)
    {
        // Pumping can stop before the call completes, so done() is checked again and a
        // still-pending call answers "no answer".
        m_platform->pump_until([&] { return pending->done(); });
        if (!pending->done())
            return Answer { false, "no answer" };
        return Answer { pending->ok(), pending->value() };
    }

    void open_panel()
    {
        // A hidden window labelled "panel" loading menubar.html; a creation failure is reported to
        // the test without stopping it.
        fw::WindowOptions options;
        options.label = "panel";
        options.url = "menubar.html";
        options.visible = false;
        if (auto made = m_app->create_window(options); !made)
            ADD_FAILURE() << made.error();
    }

private:
    headless::Platform* m_platform { nullptr };
    std::unique_ptr<fw::App> m_app;
};

}
