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

// A GtkMenu of the items (owned by the caller: destroy it with gtk_widget_destroy); a click on an
// item calls on_click with its id.
GtkWidget* build_menu(std::vector<fw::MenuItem> const& items, std::function<void(std::string const&)> const* on_click);

}
