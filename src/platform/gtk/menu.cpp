#include "platform/gtk/tray.h"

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

}
