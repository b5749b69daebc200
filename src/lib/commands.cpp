/*
 * Carries out the page's own commands: dispatch_command picks a handler by the exact command name
 * and returns false for any other name. Each handler reads its arguments with Args, rejects the
 * call on the first bad one and answers through invocation.reply. Handlers with slow work move the
 * invocation into a shared pointer and run on the worker pool. They post anything that touches a
 * window back to the main thread.
 */
#include "lib/commands.h"

#include "framework/args.h"
#include "framework/bridge_script.h"
#include "framework/components/notification.h"
#include "framework/components/opener.h"
#include "framework/png.h"
#include "lib/store_install.h"
#include "menu_bar/menu_bar_commands.h"

#include <memory>
#include <string_view>

namespace lumivane {

std::atomic<bool> PAGE_READY { false };

namespace {

using fw::Args;
using fw::Invocation;

void page_ready(fw::App&, Invocation& invocation)
{
    // Set before the reply is resolved, so the flag is already true by the time the page gets the
    // answer.
    PAGE_READY.store(true, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    invocation.reply.resolve(nullptr);
}

void set_app_icon(fw::App& app, Invocation& invocation)
{
    Args args("set_app_icon", invocation);
    auto png = args.bytes("png");
    if (!png)
        return invocation.reply.reject(png.error());
    // Required, though it changes nothing on this platform.
    auto is_default = args.boolean("isDefault");
    if (!is_default)
        return invocation.reply.reject(is_default.error());
    // Decoding a large icon takes long enough to stall the windows: it runs on a worker, and only
    // what a window icon can show is kept.
    auto call = std::make_shared<Invocation>(std::move(invocation));
    // The shared invocation lets the worker task and the later main-thread task answer the same
    // call. The App is captured by reference and must outlive both.
    app.spawn([&app, call, png = std::move(*png)] {
        auto image = fw::decode_png(png);
        if (!image)
            return call->reply.reject(image.error());
        auto icon = std::make_shared<fw::Image>(fw::scale_to_fit(*image, APP_ICON_MAX_SIDE));
        // The full decoded pixels are dropped before the post, so only the scaled icon stays in
        // memory until the main thread gets to it.
        image->rgba = {};
        // The window call happens on the main thread, and the reply is sent from there.
        app.post([&app, call, icon] {
            auto main = app.get_window("main");
            // No window labelled "main" rejects the call.
            if (!main)
                return call->reply.reject("no main window");
            if (auto set = main->set_icon(*icon); !set)
                return call->reply.reject(set.error());
            call->reply.resolve(nullptr);
        });
    });
}

void store_notify(fw::App& app, Invocation& invocation)
{
    Args args("store_notify", invocation);
    auto title = args.text("title");
    if (!title)
        return invocation.reply.reject(title.error());
    auto body = args.text("body");
    if (!body)
        return invocation.reply.reject(body.error());
    auto path = executable_path_text();
    // The package id comes from the executable's path; when either one is missing the call is
    // rejected.
    auto id = path ? store_app_id(*path) : std::nullopt;
    if (!id)
        return invocation.reply.reject("not running from a package");
    // The toast is made on a worker, and the call resolves right away without waiting for it.
    app.spawn([&app, title = std::move(*title), body = std::move(*body), id = std::move(*id)]() mutable {
        show_store_toast(app, std::move(title), std::move(body), std::move(id));
    });
    invocation.reply.resolve(nullptr);
}

void reminder_sound(fw::App& app, Invocation& invocation)
{
    // Where the desktop has no sound service nothing is played.
    (void)fw::NotificationComponent::play_sound(app, REMINDER_SOUND);
    // Resolves even when no sound played, since play_sound's result is discarded.
    invocation.reply.resolve(nullptr);
}

void managed_install(fw::App&, Invocation& invocation)
{
    invocation.reply.resolve(is_managed_install());
}

void microsoft_store(fw::App&, Invocation& invocation)
{
    invocation.reply.resolve(is_store_install());
}

void system_languages(fw::App& app, Invocation& invocation)
{
    fw::Json list = fw::Json::array();
    // Empty language names are left out, so the list may be empty.
    for (auto const& language : app.preferred_languages())
        if (!language.empty())
            list.push_back(language);
    invocation.reply.resolve(list);
}

// A target with a scheme of two or more letters is a URL; anything else a path.
bool looks_like_url(std::string_view target)
{
    auto colon = target.find(':');
    // A scheme needs at least two characters before the colon, so "C:\dir" counts as a path.
    if (colon == std::string_view::npos || colon < 2)
        return false;
    for (size_t i = 0; i < colon; ++i) {
        char c = target[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return false;
    }
    return true;
}

void open_outside(fw::App& app, Invocation& invocation)
{
    Args args("open_outside", invocation);
    auto target = args.text("target");
    if (!target)
        return invocation.reply.reject(target.error());
    // The opener's rules for the main window decide, whichever window asks.
    fw::Caller main { "main", "main", true, fw::APP_ORIGIN };
    auto const& tables = app.context().permissions;
    std::string what = *target;
    if (looks_like_url(*target)) {
        // A URL must be allowed by the open_url rules and then pass the opener's URL check.
        auto scope = fw::check_command(tables, main, "plugin:opener|open_url");
        if (!scope)
            return invocation.reply.reject(scope.error());
        if (auto ok = fw::Opener::check_url(app, *scope, *target, std::nullopt); !ok)
            return invocation.reply.reject(ok.error());
    } else {
        auto scope = fw::check_command(tables, main, "plugin:opener|open_path");
        if (!scope)
            return invocation.reply.reject(scope.error());
        auto ok = fw::Opener::check_path(app, *scope, *target, std::nullopt);
        if (!ok)
            return invocation.reply.reject(ok.error());
        // What is opened is the path the check returns, not the text the page gave.
        what = ok->string();
    }
    // URLs and paths open through the same call once they have passed their checks.
    if (auto opened = fw::Opener::open(app, what); !opened)
        return invocation.reply.reject(opened.error());
    invocation.reply.resolve(nullptr);
}

void export_pdf(fw::App&, Invocation& invocation)
{
    Args args("export_pdf", invocation);
    auto html = args.text("html");
    if (!html)
        return invocation.reply.reject(html.error());
    auto path = args.text("path");
    if (!path)
        return invocation.reply.reject(path.error());
    invocation.reply.reject("unsupported");
}

using Command = void (*)(fw::App&, Invocation&);

// Starts command on the worker pool; it reads its arguments and replies there.
void as_task(fw::App& app, Invocation& invocation, Command command)
{
    auto call = std::make_shared<Invocation>(std::move(invocation));
    // The command reads its arguments and replies on the worker; the App must outlive the task.
    app.spawn([&app, call, command] { command(app, *call); });
}

}

void show_store_toast(fw::App& app, std::string title, std::string body, std::string)
{
    // The package id argument goes unused. The notification is sent from the main thread, and its
    // result is dropped.
    fw::Notification notification { std::move(title), std::move(body), std::string("Default"), std::nullopt };
    app.post(
        [&app, notification = std::move(notification)] { (void)fw::NotificationComponent::notify(app, notification); });
}

bool dispatch_command(fw::App& app, Invocation& invocation)
{
    std::string_view name = invocation.command;
    // Exact, byte-for-byte names, compared within their length.
    switch (name.size()) {
    // Switching on length first means a name is compared only with the few names of that length; a
    // name of any length not listed returns false at once. "page_ready", for example, is 10 bytes
    // long.
    case 10:
        if (name == "page_ready")
            return page_ready(app, invocation), true;
        // export_pdf and set_menu_bar run on the worker pool through as_task; the other handlers
        // run on the thread that called dispatch_command.
        if (name == "export_pdf")
            return as_task(app, invocation, export_pdf), true;
        return false;
    case 12:
        if (name == "set_app_icon")
            return set_app_icon(app, invocation), true;
        if (name == "store_notify")
            return store_notify(app, invocation), true;
        if (name == "open_outside")
            return open_outside(app, invocation), true;
        if (name == "set_menu_bar")
            return as_task(app, invocation, set_menu_bar), true;
        return false;
    case 13:
        if (name == "menu_bar_hide")
            return menu_bar_hide(app, invocation), true;
        return false;
    case 14:
        if (name == "reminder_sound")
            return reminder_sound(app, invocation), true;
        if (name == "menu_bar_count")
            return menu_bar_count(app, invocation), true;
        return false;
    case 15:
        if (name == "managed_install")
            return managed_install(app, invocation), true;
        if (name == "microsoft_store")
            return microsoft_store(app, invocation), true;
        return false;
    case 16:
        if (name == "system_languages")
            return system_languages(app, invocation), true;
        return false;
    case 18:
        if (name == "menu_bar_open_main")
            return menu_bar_open_main(app, invocation), true;
        return false;
    default:
        return false;
    }
}

}
