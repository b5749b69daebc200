/*
 * Starts the program. assemble_host sets up a builder with its components, the managed MenuBar
 * state and the hooks. run_host then builds the application context on a separate thread with an 8
 * MiB stack, waits for that thread, builds the application and runs its event loop. Once the loop
 * returns, run_app finishes the setup writes and stops the watchdogs before the status reaches
 * std::exit.
 */
#include "program/run.h"

#include "framework/app.h"
#include "framework/components/deep_link.h"
#include "framework/components/dialog.h"
#include "framework/components/fs.h"
#include "framework/components/notification.h"
#include "framework/components/opener.h"
#include "framework/components/process.h"
#include "framework/components/single_instance.h"
#include "framework/components/updater.h"
#include "framework/components/window_state.h"
#include "framework/fatal.h"
#include "framework/thread.h"
#include "menu_bar/menu_bar_state.h"
#include "menu_bar/tray_events.h"
#include "program/build_context.h"
#include "program/commands.h"
#include "program/second_launch.h"
#include "program/watchdog.h"
#include "program/window_events.h"

#include <cstdio>

namespace lumivane {

void run_on_thread_with_stack(size_t stack_bytes, char const* name, std::function<void()> body)
{
    // With ThreadEnd::Joined, run_thread returns only after body has ended, so whatever body wrote
    // can be read by the caller afterwards.
    auto ran = fw::run_thread(stack_bytes, name, fw::ThreadEnd::Joined, std::move(body));
    if (!ran)
        fw::fatal("unable to create thread with 8MiB stack: " + ran.error());
}

fw::Builder assemble_host(fw::PlatformPtr platform)
{
    fw::Builder builder(std::move(platform));

    // Window state keeps the maximized flag and skips the "panel" window. It is stored in
    // ".window-state.json".
    fw::WindowStateSettings window_state;
    window_state.flags = fw::WindowStateSettings::Maximized;
    window_state.denylist = { "panel" };
    window_state.filename = ".window-state.json";

    // The single-instance component gets on_second_instance, which brings the main window forward
    // when the program is launched again.
    builder.component(std::make_unique<fw::SingleInstance>(on_second_instance))
        .component(std::make_unique<fw::DeepLink>())
        .component(std::make_unique<fw::Opener>())
        .component(std::make_unique<fw::Updater>())
        .component(std::make_unique<fw::Process>())
        .component(std::make_unique<fw::NotificationComponent>())
        .component(std::make_unique<fw::Dialog>())
        .component(std::make_unique<fw::Fs>())
        .component(std::make_unique<fw::WindowState>(window_state));

    builder.manage(std::make_shared<MenuBar>());

    builder.on_window_event(handle_window_event)
        .on_tray_event(on_tray_icon_event)
        .on_menu_event(on_tray_menu_event)
        .setup(setup_app)
        .invoke_handler(dispatch_command);
    return builder;
}

int run_app(fw::App& app)
{
    int code = app.run();
    // This runs after the loop has returned and before the watchdogs are cut.
    finish_setup_writes();
    // The watchdog must not reach for the application once it is being taken down.
    stop_watchdogs();
    return code;
}

int run_host(fw::PlatformPtr platform, fw::WebAssets assets, ContextBuild const& build_context)
{
    fw::Builder builder = assemble_host(std::move(platform));

    std::optional<fw::AppContext> context;
    // Capturing context by reference works because run_on_thread_with_stack waits for the thread
    // before context is read below.
    run_on_thread_with_stack(CONTEXT_THREAD_STACK, "config", [&] { context = build_context(assets); });
    // An empty result is reported on stderr and ends with EXIT_NO_CONTEXT (101) rather than
    // through fw::fatal.
    if (!context) {
        std::fputs("the generated configuration failed while it was being created\n", stderr);
        return EXIT_NO_CONTEXT;
    }

    auto app = builder.build(std::move(*context));
    // A build failure, unlike an empty context, is fatal.
    if (!app)
        fw::fatal("error while running Lumivane: " + app.error());
    return run_app(**app);
}

void run(fw::PlatformPtr platform)
{
    // The lambda turns context_thread_main's plain result into the optional that ContextBuild
    // expects.
    int code = run_host(std::move(platform), fw::embedded_web_assets(),
        [](fw::WebAssets assets) -> std::optional<fw::AppContext> { return context_thread_main(assets); });
    // This flushes every open output stream before std::exit ends the process with the loop's
    // status.
    std::fflush(nullptr);
    std::exit(code);
}

}
