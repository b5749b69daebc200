#pragma once

// The notification-area icon: a StatusNotifierItem of our own where a host shows such items, else a
// GtkStatusIcon in an XEmbed tray.

#include "framework/platform.h"

#include <functional>
#include <gtk/gtk.h>
#include <memory>
#include <string>
#include <vector>

// The menu library's types, kept to the files that export a menu rather than every backend file.
typedef struct _DbusmenuServer DbusmenuServer;
typedef struct _DbusmenuMenuitem DbusmenuMenuitem;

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

// The icon the desktop shows. It connects to the session bus and asks the StatusNotifierWatcher
// without waiting: a StatusNotifierItem once a watcher with a host answers, else the XEmbed icon.
// It follows the watcher's name: the item registers again with each new owner, and the XEmbed
// icon gives way to an item when a watcher with a host appears.
std::unique_ptr<TrayIcon> make_tray_icon(fw::TrayOptions const& options, TrayCallbacks callbacks);

std::unique_ptr<TrayIcon> make_status_icon(fw::TrayOptions const& options, TrayCallbacks callbacks);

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

// The icon's menu for StatusNotifierItem hosts: exported over com.canonical.dbusmenu at a path of
// the session bus, where hosts read it and report choices. A choice calls on_click with the item's
// id; set() replaces the entries, which hosts hear of through LayoutUpdated.
class ExportedMenu {
public:
    ExportedMenu(char const* path, std::function<void(std::string const&)> on_click);
    ~ExportedMenu();
    ExportedMenu(ExportedMenu const&) = delete;
    ExportedMenu& operator=(ExportedMenu const&) = delete;

    void set(std::vector<fw::MenuItem> const& items);

private:
    static void on_activated(DbusmenuMenuitem* item, guint timestamp, gpointer data);
    std::function<void(std::string const&)> m_on_click;
    DbusmenuServer* m_server { nullptr };
};

}
