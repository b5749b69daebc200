#include "platform/gtk/conversions.h"
#include "platform/gtk/tray.h"

#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

namespace gtk {

namespace {

void on_activate(GtkMenuItem* item, gpointer data)
{
    auto const* on_click = static_cast<std::function<void(std::string const&)> const*>(data);
    auto const* id = static_cast<char const*>(g_object_get_data(G_OBJECT(item), "lumivane-id"));
    if (id && *on_click)
        (*on_click)(id);
}

}

void TrayMenu::set(std::vector<fw::MenuItem> const& items)
{
    drop();
    if (items.empty())
        return;
    m_menu = gtk_menu_new();
    g_object_ref_sink(m_menu);
    for (auto const& entry : items) {
        GtkWidget* item = nullptr;
        if (entry.separator) {
            item = gtk_separator_menu_item_new();
        } else {
            item = gtk_menu_item_new_with_label(entry.text.c_str());
            gtk_widget_set_sensitive(item, entry.enabled);
            g_object_set_data_full(G_OBJECT(item), "lumivane-id", g_strdup(entry.id.c_str()), g_free);
            g_signal_connect(item, "activate", G_CALLBACK(on_activate), &m_on_click);
        }
        gtk_widget_show(item);
        gtk_menu_shell_append(GTK_MENU_SHELL(m_menu), item);
    }
}

void TrayMenu::drop()
{
    if (!m_menu)
        return;
    gtk_widget_destroy(m_menu);
    g_object_unref(m_menu);
    m_menu = nullptr;
}

ExportedMenu::ExportedMenu(char const* path, std::function<void(std::string const&)> on_click)
    : m_on_click(std::move(on_click))
    , m_server(dbusmenu_server_new(path))
{
}

ExportedMenu::~ExportedMenu()
{
    // The server hands a choice over from the loop a moment after it came, holding its entry till
    // then: the entries forget this menu before it goes.
    DbusmenuMenuitem* root = nullptr;
    g_object_get(m_server, DBUSMENU_SERVER_PROP_ROOT_NODE, &root, nullptr);
    if (root) {
        dbusmenu_menuitem_foreach(
            root, [](DbusmenuMenuitem* item, gpointer self) { g_signal_handlers_disconnect_by_data(item, self); },
            this);
        g_object_unref(root);
    }
    g_object_set(m_server, DBUSMENU_SERVER_PROP_ROOT_NODE, nullptr, nullptr);
    g_object_unref(m_server);
}

void ExportedMenu::set(std::vector<fw::MenuItem> const& items)
{
    // A new root: the server drops the old one with its entries and announces the new layout.
    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    for (auto const& entry : items) {
        DbusmenuMenuitem* item = dbusmenu_menuitem_new();
        if (entry.separator) {
            dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, DBUSMENU_CLIENT_TYPES_SEPARATOR);
        } else {
            dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, dbusmenu_label(entry.text).c_str());
            dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, entry.enabled);
            // The server passes on a click on a disabled entry too: such an entry has nothing to reach.
            if (entry.enabled) {
                g_object_set_data_full(G_OBJECT(item), "lumivane-id", g_strdup(entry.id.c_str()), g_free);
                g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_activated), this);
            }
        }
        dbusmenu_menuitem_child_append(root, item);
        g_object_unref(item);
    }
    // Takes our reference to the root.
    dbusmenu_server_set_root(m_server, root);
}

void ExportedMenu::on_activated(DbusmenuMenuitem* item, guint, gpointer data)
{
    auto const* self = static_cast<ExportedMenu const*>(data);
    auto const* id = static_cast<char const*>(g_object_get_data(G_OBJECT(item), "lumivane-id"));
    if (id && self->m_on_click)
        self->m_on_click(id);
}

}
