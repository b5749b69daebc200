#pragma once

// The notification-area icon: a StatusNotifierItem of our own where a host shows such items, else a
// GtkStatusIcon in an XEmbed tray.

#include "framework/platform.h"

#include <functional>
#include <gtk/gtk.h>
#include <memory>
#include <string>
#include <vector>

namespace gtk {

struct TrayCallbacks {
    std::function<void(fw::TrayEvent const&)> on_event;
    std::function<void(std::string const&)> on_menu;
};

class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    virtual void set_tooltip(std::string const& tooltip) = 0;
    virtual void set_menu(std::vector<fw::MenuItem> const& menu) = 0;
};

std::unique_ptr<TrayIcon> make_status_icon(fw::TrayOptions const& options, TrayCallbacks callbacks);
// Nothing when no StatusNotifierItem host runs on the session bus.
std::unique_ptr<TrayIcon> make_notifier_item(fw::TrayOptions const& options, TrayCallbacks callbacks);

// The icon's menu: a GtkMenu of the items, rebuilt by set(); a click on an item calls on_click with
// its id.
class TrayMenu {
public:
    explicit TrayMenu(std::function<void(std::string const&)> on_click)
        : m_on_click(std::move(on_click))
    {
    }
    ~TrayMenu() { drop(); }
    TrayMenu(TrayMenu const&) = delete;
    TrayMenu& operator=(TrayMenu const&) = delete;

    void set(std::vector<fw::MenuItem> const& items);
    // Nothing while the menu has no items.
    GtkMenu* menu() const { return m_menu ? GTK_MENU(m_menu) : nullptr; }

private:
    void drop();
    std::function<void(std::string const&)> m_on_click;
    GtkWidget* m_menu { nullptr };
};

}
