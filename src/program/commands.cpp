#include "program/commands.h"

#include "framework/args.h"
#include "framework/bridge_script.h"
#include "framework/command_table.h"
#include "framework/components/notification.h"
#include "framework/components/opener.h"
#include "framework/png.h"
#include "framework/system.h"
#include "menu_bar/menu_bar_commands.h"
#include "program/store_install.h"

#include <memory>
#include <string_view>

namespace lumivane {

std::atomic<bool> PAGE_READY { false };

namespace {

using fw::Args;
using fw::Invocation;

fw::Result<fw::Json> page_ready(fw::App& app, Invocation&)
{
    // Building the window and the first page freed much of what it allocated: once the first page
    // is up, that goes back to the system instead of staying with the allocator for the whole run.
    if (!PAGE_READY.exchange(true, std::memory_order_seq_cst))
        app.spawn(fw::release_free_memory);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return nullptr;
}

// set_app_icon calls in the order they came, and the one whose icon the window shows; both are read
// and written on the main thread only. Decodes run side by side and finish in any order: an icon
// older than the one shown is never put back, so the last call that succeeds wins, as if they had
// run one after the other.
uint64_t ICON_CALLS = 0;
uint64_t ICON_SHOWN = 0;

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
    // Decoding a large icon, and scaling it to the sizes a window shows, take long enough to stall
    // the windows: they run on a worker, and only what a window icon can show is kept.
    auto call = std::make_shared<Invocation>(std::move(invocation));
    auto number = ++ICON_CALLS;
    app.spawn([&app, call, number, png = std::move(*png)] {
        auto image = fw::decode_png(png);
        if (!image)
            return call->reply.reject(image.error());
        auto icon = fw::scale_to_fit(*image, APP_ICON_MAX_SIDE);
        image->rgba = {};
        auto prepared = app.prepare_icon(icon);
        app.post([&app, call, number, prepared = std::move(prepared)] {
            auto main = app.get_window("main");
            if (!main)
                return call->reply.reject("no main window");
            if (!prepared)
                return call->reply.reject(prepared.error());
            // A later call's icon is up already: in call order this one would have been replaced.
            if (number < ICON_SHOWN)
                return call->reply.resolve(nullptr);
            if (auto set = main->set_icon(**prepared); !set)
                return call->reply.reject(set.error());
            ICON_SHOWN = number;
            call->reply.resolve(nullptr);
        });
    });
}

fw::Result<fw::Json> store_notify(fw::App& app, Invocation& invocation)
{
    Args args("store_notify", invocation);
    auto title = args.text("title");
    if (!title)
        return fw::error(title.error());
    auto body = args.text("body");
    if (!body)
        return fw::error(body.error());
    auto path = executable_path_text();
    auto id = path ? store_app_id(*path) : std::nullopt;
    if (!id)
        return fw::error("not running from a package");
    app.spawn([&app, title = std::move(*title), body = std::move(*body), id = std::move(*id)]() mutable {
        show_store_toast(app, std::move(title), std::move(body), std::move(id));
    });
    return nullptr;
}

fw::Result<fw::Json> reminder_sound(fw::App& app, Invocation&)
{
    // Where the desktop has no sound service nothing is played.
    (void)fw::NotificationComponent::play_sound(app, REMINDER_SOUND);
    return nullptr;
}

fw::Result<fw::Json> managed_install(fw::App&, Invocation&)
{
    return is_managed_install();
}

fw::Result<fw::Json> microsoft_store(fw::App&, Invocation&)
{
    return is_store_install();
}

fw::Result<fw::Json> system_languages(fw::App& app, Invocation&)
{
    fw::Json list = fw::Json::array();
    for (auto const& language : app.preferred_languages())
        if (!language.empty())
            list.push_back(language);
    return list;
}

fw::Result<fw::Json> open_outside(fw::App& app, Invocation& invocation)
{
    Args args("open_outside", invocation);
    auto target = args.text("target");
    if (!target)
        return fw::error(target.error());
    if (auto opened = fw::Opener::open_for(app, invocation.caller, *target); !opened)
        return fw::error(opened.error());
    return nullptr;
}

fw::Result<fw::Json> export_pdf(fw::App&, Invocation& invocation)
{
    Args args("export_pdf", invocation);
    auto html = args.text("html");
    if (!html)
        return fw::error(html.error());
    auto path = args.text("path");
    if (!path)
        return fw::error(path.error());
    return fw::error("unsupported");
}

// The program's own commands; a new command is a new row.
constexpr fw::Command COMMANDS[] = {
    fw::answered("page_ready", page_ready),
    fw::answered_on_worker("export_pdf", export_pdf),
    fw::replied("set_app_icon", set_app_icon),
    fw::answered("store_notify", store_notify),
    fw::answered("open_outside", open_outside),
    fw::replied_on_worker("set_menu_bar", set_menu_bar),
    fw::replied("menu_bar_hide", menu_bar_hide),
    fw::answered("reminder_sound", reminder_sound),
    fw::replied("menu_bar_count", menu_bar_count),
    fw::answered("managed_install", managed_install),
    fw::answered("microsoft_store", microsoft_store),
    fw::answered("system_languages", system_languages),
    fw::replied("menu_bar_open_main", menu_bar_open_main),
};

}

void show_store_toast(fw::App& app, std::string title, std::string body, std::string)
{
    fw::Notification notification { std::move(title), std::move(body), std::string("Default"), std::nullopt };
    app.post(
        [&app, notification = std::move(notification)] { (void)fw::NotificationComponent::notify(app, notification); });
}

bool dispatch_command(fw::App& app, Invocation& invocation)
{
    return fw::run_command(COMMANDS, app, invocation.command, invocation);
}

}
