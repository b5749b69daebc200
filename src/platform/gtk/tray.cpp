/*
 * Provides the XEmbed tray icon built on GtkStatusIcon, and the backend's table of tray icons
 * keyed by id. Button events on the icon become fw::TrayEvent values carrying a physical position
 * and the icon's rectangle, and go to callbacks that create_tray builds to post the host call onto
 * the loop instead of running it inside the GTK signal. The menu lives in a TrayMenu and pops up
 * on the popup-menu signal or, when the options ask for it, on a left-button release. Removing an
 * id destroys its icon, which first disconnects its signal handlers.
 */
#include "platform/gtk/backend.h"
#include "platform/gtk/conversions.h"
#include "platform/gtk/pixbuf.h"

namespace gtk {

namespace {

// GtkStatusIcon is deprecated in GTK 3 but it is the only XEmbed tray icon GTK offers.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

int scale_at(double x_root, double y_root)
{
    auto* display = gdk_display_get_default();
    auto* monitor = gdk_display_get_monitor_at_point(display, int(x_root), int(y_root));
    // With no monitor at the point, the scale falls back to 1.
    return monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
}

class StatusIconTray final : public TrayIcon {
public:
    // m_menu is built from m_callbacks.on_menu after callbacks has been moved in; this works only
    // because m_callbacks is declared, and so initialized, before m_menu, and reordering the
    // fields would hand TrayMenu a moved-from function.
    StatusIconTray(fw::TrayOptions const& options, TrayCallbacks callbacks)
        : m_id(options.id)
        , m_callbacks(std::move(callbacks))
        , m_menu_on_left_click(options.menu_on_left_click)
        , m_menu(m_callbacks.on_menu)
    {
        m_icon = GObjectPtr<GtkStatusIcon>::adopt(gtk_status_icon_new());
        if (auto pixbuf = pixbuf_from_image(options.icon))
            gtk_status_icon_set_from_pixbuf(m_icon.get(), pixbuf.get());
        gtk_status_icon_set_title(m_icon.get(), "Lumivane");
        set_tooltip(options.tooltip);
        set_menu(options.menu);
        // One handler serves both press and release, and it always returns FALSE so GTK's own
        // handling still runs.
        g_signal_connect(m_icon.get(), "button-press-event", G_CALLBACK(on_button), this);
        g_signal_connect(m_icon.get(), "button-release-event", G_CALLBACK(on_button), this);
        g_signal_connect(m_icon.get(), "popup-menu", G_CALLBACK(on_popup_menu), this);
        gtk_status_icon_set_visible(m_icon.get(), TRUE);
    }

    ~StatusIconTray() override
    {
        // Handlers are disconnected first so that no later signal from the icon reaches this
        // object once it is gone.
        g_signal_handlers_disconnect_by_data(m_icon.get(), this);
        gtk_status_icon_set_visible(m_icon.get(), FALSE);
    }

    void set_tooltip(std::string const& tooltip) override
    {
        gtk_status_icon_set_tooltip_text(m_icon.get(), tooltip.c_str());
    }

    void set_menu(std::vector<fw::MenuItem> const& items) override { m_menu.set(items); }

private:
    void popup(guint button, guint32 time)
    {
        if (auto* menu = m_menu.menu())
            gtk_menu_popup(menu, nullptr, nullptr, gtk_status_icon_position_menu, m_icon.get(), button, time);
    }

    static gboolean on_button(GtkStatusIcon* icon, GdkEventButton* event, gpointer data)
    {
        auto* self = static_cast<StatusIconTray*>(data);
        // The side buttons and the like are no click of ours.
        auto button = tray_button(event->button);
        if (!button)
            return FALSE;
        fw::TrayEvent tray_event;
        tray_event.id = self->m_id;
        tray_event.button = *button;
        // In GTK a double click arrives as press, release, press, 2BUTTON_PRESS, release, so the
        // host sees Click Down, Up, Down, then DoubleClick, then Up.
        if (event->type == GDK_2BUTTON_PRESS) {
            tray_event.kind = fw::TrayEvent::Kind::DoubleClick;
        } else if (event->type == GDK_BUTTON_PRESS || event->type == GDK_BUTTON_RELEASE) {
            tray_event.kind = fw::TrayEvent::Kind::Click;
            tray_event.state = event->type == GDK_BUTTON_PRESS ? fw::ButtonState::Down : fw::ButtonState::Up;
        } else {
            // Triple clicks and any other event type are dropped here.
            return FALSE;
        }
        int scale = scale_at(event->x_root, event->y_root);
        tray_event.position = to_physical(event->x_root, event->y_root, scale);
        // The rectangle moves when other icons come and go: read it now.
        GdkRectangle area;
        std::optional<LogicalRect> geometry;
        // geometry stays empty when GTK cannot say where the icon is.
        if (gtk_status_icon_get_geometry(icon, nullptr, &area, nullptr))
            geometry = LogicalRect { area.x, area.y, area.width, area.height };
        tray_event.rect = icon_rect_at_click(geometry, event->x_root, event->y_root, scale);
        self->m_callbacks.on_event(tray_event);
        // The menu pops up at once, while the host's event was only posted and reaches it on a
        // later turn of the loop.
        if (self->m_menu_on_left_click && event->button == 1 && event->type == GDK_BUTTON_RELEASE)
            self->popup(event->button, event->time);
        return FALSE;
    }

    static void on_popup_menu(GtkStatusIcon*, guint button, guint time, gpointer data)
    {
        static_cast<StatusIconTray*>(data)->popup(button, time);
    }

    std::string m_id;
    TrayCallbacks m_callbacks;
    bool m_menu_on_left_click;
    GObjectPtr<GtkStatusIcon> m_icon;
    TrayMenu m_menu;
};

G_GNUC_END_IGNORE_DEPRECATIONS

}

std::unique_ptr<TrayIcon> make_status_icon(fw::TrayOptions const& options, TrayCallbacks callbacks)
{
    return std::make_unique<StatusIconTray>(options, std::move(callbacks));
}

fw::Result<void> Backend::create_tray(fw::TrayOptions const& options)
{
    // Ids are unique: a second create with a live id is refused instead of replacing that icon.
    if (m_trays.contains(options.id))
        return fw::error("a tray icon with the id `" + options.id + "` already exists");
    // An empty rgba passes; otherwise there must be 4 bytes per pixel, so a 16x16 icon needs
    // exactly 1024 bytes.
    if (!options.icon.rgba.empty() && options.icon.rgba.size() != size_t(options.icon.width) * options.icon.height * 4)
        return fw::error("invalid icon: the pixel data does not match its size");
    // The program may remove the icon from inside its handlers: deliver them from the loop.
    TrayCallbacks callbacks;
    callbacks.on_event = [this](fw::TrayEvent const& event) {
        post([this, event] {
            // m_host is checked when the posted call runs, not when it was posted, since the host
            // can change in between.
            if (m_host)
                m_host->on_tray_event(event);
        });
    };
    callbacks.on_menu = [this](std::string const& id) {
        post([this, id] {
            if (m_host)
                m_host->on_menu_event(id);
        });
    };
    // make_tray_icon chooses between a StatusNotifierItem and this XEmbed icon; either way the map
    // owns the result.
    m_trays[options.id] = make_tray_icon(options, std::move(callbacks));
    return {};
}

fw::Result<void> Backend::set_tray_tooltip(std::string const& id, std::string const& tooltip)
{
    auto it = m_trays.find(id);
    if (it == m_trays.end())
        return fw::error("tray icon not found: " + id);
    it->second->set_tooltip(tooltip);
    return {};
}

fw::Result<void> Backend::set_tray_menu(std::string const& id, std::vector<fw::MenuItem> const& menu)
{
    auto it = m_trays.find(id);
    if (it == m_trays.end())
        return fw::error("tray icon not found: " + id);
    it->second->set_menu(menu);
    return {};
}

fw::Result<void> Backend::remove_tray(std::string const& id)
{
    // erase returns 0 for an unknown id; for a known one, destroying the icon disconnects its
    // handlers and hides it.
    if (!m_trays.erase(id))
        return fw::error("tray icon not found: " + id);
    return {};
}

}
