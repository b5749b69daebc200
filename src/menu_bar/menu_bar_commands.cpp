#include "menu_bar/menu_bar_commands.h"

#include "framework/args.h"
#include "framework/png.h"
#include "program/generated_config.h"
#include "program/second_launch.h"
#include "menu_bar/menu_bar_state.h"
#include "menu_bar/panel_window.h"

#include <algorithm>

namespace lumivane {

namespace {

// The off path: best effort, nothing reported.
void switch_off(fw::App& app)
{
    app.run_on_main([&] {
        if (auto tray = app.find_tray(TRAY_ID))
            (void)tray->remove();
        if (auto panel = app.get_window(PANEL_LABEL))
            (void)panel->close();
        show_main_window(app);
    });
}

// Runs step on the event loop and waits for its result; an error once the loop has ended.
template <typename T> fw::Result<T> on_main(fw::App& app, std::function<fw::Result<T>()> const& step)
{
    fw::Result<T> result = fw::error("the event loop has ended");
    app.run_on_main([&] { result = step(); });
    return result;
}

// The on path, each step in turn on the event loop: the menu, then either the existing icon's
// menu and tooltip, or a new icon and the hidden panel.
fw::Result<void> switch_on(fw::App& app, Labels const& labels)
{
    auto menu = tray_menu(labels);
    auto found = on_main<std::optional<fw::Tray>>(
        app, [&]() -> fw::Result<std::optional<fw::Tray>> { return app.find_tray(TRAY_ID); });
    if (!found)
        return fw::error(found.error());
    if (auto const& tray = *found) {
        auto replaced = on_main<void>(app, [&] { return tray->set_menu(menu); });
        if (!replaced)
            return replaced;
        (void)on_main<void>(app, [&] { return tray->set_tooltip(labels.tooltip); });
        return {};
    }

    auto image = fw::decode_png(generated::tray_icon_png());
    if (!image)
        return fw::error(image.error());
    fw::TrayOptions options;
    options.id = TRAY_ID;
    // An image that cannot be an icon leaves the icon without one, unreported.
    if (image->width > 0 && image->rgba.size() == size_t(image->width) * image->height * 4)
        options.icon = std::move(*image);
    options.tooltip = labels.tooltip;
    options.menu = std::move(menu);
    // Left clicks toggle the panel; the platform opens the menu on a right click.
    options.menu_on_left_click = false;
    // Clicks and menu choices reach on_tray_icon_event and on_tray_menu_event, given to the builder.
    auto built = on_main<fw::Tray>(app, [&] { return app.create_tray(options); });
    if (!built)
        return fw::error(built.error());
    // The icon stays when the panel cannot be made: the first click tries again.
    return create_panel_window(app);
}

}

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

std::vector<fw::MenuItem> tray_menu(Labels const& labels)
{
    // Enabled, and without keyboard accelerators.
    fw::MenuItem open { "open", labels.open, false, true };
    fw::MenuItem quit { "quit", labels.quit, false, true };
    fw::MenuItem separator { "", "", true, true };
    return { open, separator, quit };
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

    // First, and whatever happens next: closing the main window reads it.
    app.state<MenuBar>().set_enabled(*on);

    if (!*on) {
        switch_off(app);
        return invocation.reply.resolve(nullptr);
    }
    if (auto done = switch_on(app, *labels); !done)
        return invocation.reply.reject(done.error());
    invocation.reply.resolve(nullptr);
}

void menu_bar_count(fw::App& app, fw::Invocation& invocation)
{
    fw::Args args("menu_bar_count", invocation);
    auto tooltip = args.text("tooltip");
    if (!tooltip)
        return invocation.reply.reject(tooltip.error());
    // Without the icon there is nothing to change.
    if (auto tray = app.find_tray(TRAY_ID))
        (void)tray->set_tooltip(*tooltip);
    invocation.reply.resolve(nullptr);
}

void menu_bar_hide(fw::App& app, fw::Invocation& invocation)
{
    if (auto panel = app.get_window(PANEL_LABEL))
        (void)panel->hide();
    invocation.reply.resolve(nullptr);
}

void menu_bar_open_main(fw::App& app, fw::Invocation& invocation)
{
    show_main_window(app);
    invocation.reply.resolve(nullptr);
}

}
