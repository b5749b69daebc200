#include "platform/gtk/conversions.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/tray.h"

#include <atomic>
#include <gio/gio.h>
#include <unistd.h>

namespace gtk {

namespace {

constexpr char const* WATCHER_NAME = "org.kde.StatusNotifierWatcher";
constexpr char const* WATCHER_PATH = "/StatusNotifierWatcher";
constexpr char const* ITEM_PATH = "/StatusNotifierItem";
constexpr int CALL_TIMEOUT_MS = 500;

constexpr char const* ITEM_XML = R"XML(<node>
  <interface name="org.kde.StatusNotifierItem">
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewTitle"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
  </interface>
</node>)XML";

struct NodeInfoDeleter {
    void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};

GDBusNodeInfo* item_info()
{
    static std::unique_ptr<GDBusNodeInfo, NodeInfoDeleter> info(g_dbus_node_info_new_for_xml(ITEM_XML, nullptr));
    return info.get();
}

// Whether a StatusNotifierItem host shows items on this session bus.
bool host_available(GDBusConnection* bus)
{
    GVariant* reply = g_dbus_connection_call_sync(bus, WATCHER_NAME, WATCHER_PATH, "org.freedesktop.DBus.Properties",
        "Get", g_variant_new("(ss)", WATCHER_NAME, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, CALL_TIMEOUT_MS, nullptr, nullptr);
    if (!reply)
        return false;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    bool registered = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return registered;
}

class NotifierItem final : public TrayIcon {
public:
    NotifierItem(GDBusConnection* bus, fw::TrayOptions const& options, TrayCallbacks callbacks)
        : m_bus(GObjectPtr<GDBusConnection>::ref(bus))
        , m_id(options.id)
        , m_tooltip(options.tooltip)
        , m_icon(options.icon)
        , m_callbacks(std::move(callbacks))
        , m_menu_on_left_click(options.menu_on_left_click)
        , m_menu(m_callbacks.on_menu)
    {
        static std::atomic<int> next { 1 };
        m_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(next++);
        set_menu(options.menu);
    }

    ~NotifierItem() override
    {
        if (m_registration)
            g_dbus_connection_unregister_object(m_bus.get(), m_registration);
        if (m_owner)
            g_bus_unown_name(m_owner);
    }

    bool start()
    {
        static GDBusInterfaceVTable const vtable { on_method, on_property, nullptr, {} };
        m_registration = g_dbus_connection_register_object(
            m_bus.get(), ITEM_PATH, item_info()->interfaces[0], &vtable, this, nullptr, nullptr);
        if (!m_registration)
            return false;
        m_owner = g_bus_own_name_on_connection(
            m_bus.get(), m_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, on_name_acquired, nullptr, this, nullptr);
        return true;
    }

    void set_tooltip(std::string const& tooltip) override
    {
        m_tooltip = tooltip;
        emit_signal("NewToolTip");
    }

    void set_menu(std::vector<fw::MenuItem> const& items) override { m_menu.set(items); }

private:
    void emit_signal(char const* name)
    {
        g_dbus_connection_emit_signal(
            m_bus.get(), nullptr, ITEM_PATH, "org.kde.StatusNotifierItem", name, nullptr, nullptr);
    }

    void popup_menu()
    {
        auto* menu = m_menu.menu();
        if (!menu)
            return;
        // The host gives no event to anchor the menu to: it opens at the pointer.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_menu_popup(menu, nullptr, nullptr, nullptr, nullptr, 0, gtk_get_current_event_time());
        G_GNUC_END_IGNORE_DEPRECATIONS
    }

    // The host reports a click as one call: it becomes a press and a release at the click point.
    // Hosts give no icon rectangle; the rectangle is an empty one at the click point.
    void click(fw::MouseButton button, int x, int y)
    {
        fw::TrayEvent event;
        event.id = m_id;
        event.kind = fw::TrayEvent::Kind::Click;
        event.button = button;
        event.position = to_physical(x, y, 1);
        event.rect = { event.position, { 0, 0 } };
        event.state = fw::ButtonState::Down;
        m_callbacks.on_event(event);
        event.state = fw::ButtonState::Up;
        m_callbacks.on_event(event);
    }

    static void on_name_acquired(GDBusConnection* bus, char const* name, gpointer)
    {
        g_dbus_connection_call(bus, WATCHER_NAME, WATCHER_PATH, WATCHER_NAME, "RegisterStatusNotifierItem",
            g_variant_new("(s)", name), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    }

    static void on_method(GDBusConnection*, char const*, char const*, char const*, char const* method,
        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
    {
        auto* self = static_cast<NotifierItem*>(data);
        std::string name = method;
        if (name == "Activate" || name == "SecondaryActivate" || name == "ContextMenu") {
            gint32 x = 0;
            gint32 y = 0;
            g_variant_get(parameters, "(ii)", &x, &y);
            if (name == "Activate") {
                self->click(fw::MouseButton::Left, x, y);
                if (self->m_menu_on_left_click)
                    self->popup_menu();
            } else if (name == "SecondaryActivate") {
                self->click(fw::MouseButton::Middle, x, y);
            } else {
                self->click(fw::MouseButton::Right, x, y);
                self->popup_menu();
            }
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    static GVariant* on_property(
        GDBusConnection*, char const*, char const*, char const*, char const* property, GError**, gpointer data)
    {
        auto* self = static_cast<NotifierItem*>(data);
        std::string name = property;
        if (name == "Category")
            return g_variant_new_string("ApplicationStatus");
        if (name == "Id" || name == "Title")
            return g_variant_new_string(name == "Id" ? self->m_id.c_str() : "Lumivane");
        if (name == "Status")
            return g_variant_new_string("Active");
        if (name == "WindowId")
            return g_variant_new_int32(0);
        if (name == "IconName")
            return g_variant_new_string("");
        if (name == "IconPixmap")
            return self->pixmaps();
        if (name == "ToolTip") {
            return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                self->m_tooltip.c_str(), "");
        }
        if (name == "ItemIsMenu")
            return g_variant_new_boolean(FALSE);
        if (name == "Menu")
            return g_variant_new_object_path("/NO_DBUSMENU");
        return nullptr;
    }

    GVariant* pixmaps() const
    {
        auto pixels = to_argb32(m_icon);
        if (pixels.empty())
            return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
        auto* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixels.data(), pixels.size(), 1);
        GVariant* pixmap = g_variant_new("(ii@ay)", gint32(m_icon.width), gint32(m_icon.height), bytes);
        return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &pixmap, 1);
    }

    GObjectPtr<GDBusConnection> m_bus;
    std::string m_id;
    std::string m_name;
    std::string m_tooltip;
    fw::Image m_icon;
    TrayCallbacks m_callbacks;
    bool m_menu_on_left_click;
    TrayMenu m_menu;
    guint m_registration { 0 };
    guint m_owner { 0 };
};

}

std::unique_ptr<TrayIcon> make_notifier_item(fw::TrayOptions const& options, TrayCallbacks callbacks)
{
    auto* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return nullptr;
    auto connection = GObjectPtr<GDBusConnection>::adopt(bus);
    if (!host_available(connection.get()))
        return nullptr;
    auto item = std::make_unique<NotifierItem>(connection.get(), options, std::move(callbacks));
    if (!item->start())
        return nullptr;
    return item;
}

}
