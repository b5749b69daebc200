#include "menu_bar/menu_bar_commands.h"

#include "framework/args.h"
#include "lib/second_launch.h"
#include "menu_bar/menu_bar_state.h"

#include <algorithm>

namespace lumivane {

fw::Result<Labels> read_labels(fw::Json const& value, std::vector<std::string> const& duplicates)
{
    if (!value.is_object())
        return fw::error(fw::invalid_type(value, "struct Labels"));
    Labels labels;
    for (auto [key, out] :
        { std::pair { "open", &labels.open }, { "quit", &labels.quit }, { "tooltip", &labels.tooltip } }) {
        if (std::find(duplicates.begin(), duplicates.end(), key) != duplicates.end())
            return fw::error(std::string("duplicate field `") + key + "`");
        auto it = value.find(key);
        if (it == value.end())
            return fw::error(std::string("missing field `") + key + "`");
        if (!it->is_string())
            return fw::error(fw::invalid_type(*it, "a string"));
        *out = it->get<std::string>();
    }
    return labels;
}

void set_menu_bar(fw::App& app, fw::Invocation& invocation)
{
    fw::Args args("set_menu_bar", invocation);
    auto on = args.boolean("on");
    if (!on)
        return invocation.reply.reject(on.error());
    auto labels = args.record<Labels>("labels", read_labels);
    if (!labels)
        return invocation.reply.reject(labels.error());

    app.state<MenuBar>().set_enabled(*on);

    if (!*on) {
        app.run_on_main([&] {
            (void)app.tray(TRAY_ID).remove();
            if (auto panel = app.get_window("panel"))
                (void)panel->close();
            show_main_window(app);
        });
        return invocation.reply.resolve(nullptr);
    }

    std::vector<fw::MenuItem> menu {
        { "open", labels->open, false, true },
        { "", "", true, true },
        { "quit", labels->quit, false, true },
    };
    fw::Result<void> updated;
    app.run_on_main([&] {
        auto tray = app.tray(TRAY_ID);
        updated = tray.set_menu(menu);
        if (updated)
            (void)tray.set_tooltip(labels->tooltip);
    });
    if (!updated) {
        // Building the icon and the panel window comes with the menu-bar feature; until then the
        // feature's state is kept and the caller learns that no icon exists.
        return invocation.reply.reject("the notification-area icon is not available in this build");
    }
    invocation.reply.resolve(nullptr);
}

void menu_bar_count(fw::App& app, fw::Invocation& invocation)
{
    fw::Args args("menu_bar_count", invocation);
    auto tooltip = args.text("tooltip");
    if (!tooltip)
        return invocation.reply.reject(tooltip.error());
    // Without the icon there is nothing to change.
    (void)app.tray(TRAY_ID).set_tooltip(*tooltip);
    invocation.reply.resolve(nullptr);
}

void menu_bar_hide(fw::App& app, fw::Invocation& invocation)
{
    if (auto panel = app.get_window("panel"))
        (void)panel->hide();
    invocation.reply.resolve(nullptr);
}

void menu_bar_open_main(fw::App& app, fw::Invocation& invocation)
{
    show_main_window(app);
    invocation.reply.resolve(nullptr);
}

}
