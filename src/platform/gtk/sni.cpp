/*
 * Shows a tray icon that follows the session bus. FollowedTray gets the bus asynchronously,
 * watches the StatusNotifierWatcher name and its host-registered signal, and asks the watcher
 * whether a host is registered. From the answer it shows either a NotifierItem exported on the bus
 * or the icon from make_status_icon. NotifierItem registers its object, owns a unique name, and
 * once that name is acquired registers with the watcher; host calls on it become press and release
 * events and menu popups. Late bus answers reach their receiver through Anchor, and failed calls
 * are sent again through Retry. FollowedTray keeps the latest options, so an icon built later
 * starts from them.
 */
#include "platform/gtk/conversions.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/tray.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <gio/gio.h>
#include <memory>
#include <unistd.h>

namespace gtk {

namespace {

constexpr char const* WATCHER_NAME = "org.kde.StatusNotifierWatcher";
constexpr char const* WATCHER_PATH = "/StatusNotifierWatcher";
constexpr char const* ITEM_PATH = "/StatusNotifierItem";
constexpr char const* MENU_PATH = "/StatusNotifierItem/Menu";
// A call that takes longer than five seconds ends in a timeout error, which Retry treats as worth
// another attempt.
constexpr int CALL_TIMEOUT_MS = 5000;

// Introspection data for the one interface exported at ITEM_PATH; on_method and on_property answer
// what it declares.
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
    // Parsed once, on first use, and kept for the life of the process; start reads interfaces[0],
    // the only interface this XML declares.
    static std::unique_ptr<GDBusNodeInfo, NodeInfoDeleter> info(g_dbus_node_info_new_for_xml(ITEM_XML, nullptr));
    return info.get();
}

// Where a late answer from the bus finds its receiver: handed out as the callback's data, it names
// the receiver while that lives and nobody once it has gone.
template <typename T> class Anchor {
public:
    // Every copy handed out shares this one slot, so clearing it in the destructor reaches all of
    // them at once.
    explicit Anchor(T* owner)
        : m_owner(std::make_shared<T*>(owner))
    {
    }
    // The slot is cleared, not freed: data still held by a pending callback then reads nullptr,
    // and that callback does nothing.
    ~Anchor() { *m_owner = nullptr; }
    Anchor(Anchor const&) = delete;
    Anchor& operator=(Anchor const&) = delete;

    // Each call allocates a new shared_ptr copy that must be freed once, by release or take.
    gpointer hand_out() const { return new std::shared_ptr<T*>(m_owner); }
    static void release(gpointer data) { delete static_cast<std::shared_ptr<T*>*>(data); }
    // Does not free the data: for callbacks that may run many times, whose data a destroy notify
    // frees.
    static T* owner(gpointer data) { return **static_cast<std::shared_ptr<T*>*>(data); }
    // Reads the owner and releases the data: for callbacks that run once.
    static T* take(gpointer data)
    {
        auto* owner = Anchor::owner(data);
        release(data);
        return owner;
    }

private:
    std::shared_ptr<T*> m_owner;
};

// A watcher that has just taken its name may not serve its object yet, and answers that nothing
// is there: such a call is made again a little later, each time after a longer wait, a bounded
// number of times. Only the absence of any watcher ends the attempts at once.
class Retry {
public:
    ~Retry() { stop(); }

    // Whether the error calls for another attempt; when it does, run is called later on the loop.
    template <typename T> bool schedule(GError const* error, Anchor<T> const& anchor, void (*run)(T&))
    {
        // Any pending timeout is dropped first, so at most one retry waits at a time.
        stop();
        // Cancellation, or no watcher on the bus at all, ends the attempts, as does reaching the
        // limit; any other error, a timeout included, tries again.
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)
            || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN)
            || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) || m_attempts >= MAX_ATTEMPTS)
            return false;
        // The wait doubles from 100 ms and stops at 2000 ms: 100, 200, 400, 800, 1600, then 2000
        // for each later attempt, about 43 seconds over all 25.
        guint delay = std::min(100u << m_attempts, 2000u);
        ++m_attempts;
        struct Pending {
            gpointer owner;
            void (*run)(T&);
            Retry* retry;
        };
        // The pending record holds its own anchor copy, so a timeout that fires after the owner is
        // gone finds nullptr and runs nothing.
        auto* pending = new Pending { anchor.hand_out(), run, this };
        m_source = g_timeout_add_full(
            G_PRIORITY_DEFAULT, delay,
            [](gpointer data) {
                auto* pending = static_cast<Pending*>(data);
                if (auto* owner = Anchor<T>::owner(pending->owner)) {
                    // Cleared before run, because run may schedule again, and its stop would
                    // otherwise remove the very source now firing.
                    pending->retry->m_source = 0;
                    pending->run(*owner);
                }
                return G_SOURCE_REMOVE;
            },
            pending,
            [](gpointer data) {
                auto* pending = static_cast<Pending*>(data);
                Anchor<T>::release(pending->owner);
                delete pending;
            });
        return true;
    }
    // A fresh start: a new watcher gets every attempt again.
    void reset()
    {
        stop();
        m_attempts = 0;
    }

private:
    static constexpr unsigned MAX_ATTEMPTS = 25;
    void stop()
    {
        if (m_source)
            g_source_remove(std::exchange(m_source, 0));
    }
    guint m_source { 0 };
    unsigned m_attempts { 0 };
};

// A StatusNotifierItem on the bus. After start, acquiring its name registers it with the watcher,
// and FollowedTray has it register again with each new watcher.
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
        , m_exported_menu(MENU_PATH, m_callbacks.on_menu)
    {
        static std::atomic<int> next { 1 };
        // The pid keeps processes apart and the counter keeps items of one process apart: the
        // first item of process 4242 becomes org.kde.StatusNotifierItem-4242-1.
        m_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(next++);
        // Fills both the menu popped up locally and the one exported at MENU_PATH with the same
        // items.
        set_menu(options.menu);
    }

    ~NotifierItem() override
    {
        // Both are dropped in the destructor body, while the members that on_method and
        // on_property read still exist.
        if (m_registration)
            g_dbus_connection_unregister_object(m_bus.get(), m_registration);
        if (m_owner)
            g_bus_unown_name(m_owner);
    }

    bool start()
    {
        // There is no set_property handler, because every property the XML declares is read-only.
        static GDBusInterfaceVTable const vtable { on_method, on_property, nullptr, {} };
        m_registration = g_dbus_connection_register_object(
            m_bus.get(), ITEM_PATH, item_info()->interfaces[0], &vtable, this, nullptr, nullptr);
        // On false, use_notifier_item drops the item and keeps or builds the status icon.
        if (!m_registration)
            return false;
        // Registration waits for on_name_acquired, because the watcher is handed this name, which
        // must already be ours.
        m_owner = g_bus_own_name_on_connection(
            m_bus.get(), m_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, on_name_acquired, nullptr, this, nullptr);
        return true;
    }

    // Registers with the watcher's present owner; before the name is ours, acquiring it does.
    void register_with_watcher()
    {
        // A fresh count of attempts for this watcher; before the name is acquired,
        // send_registration sends nothing.
        m_retry.reset();
        send_registration();
    }

    void set_tooltip(std::string const& tooltip) override
    {
        // Unchanged text sends no signal; a change emits NewToolTip so the host reads the ToolTip
        // property again.
        if (tooltip == m_tooltip)
            return;
        m_tooltip = tooltip;
        emit_signal("NewToolTip");
    }

    void set_menu(std::vector<fw::MenuItem> const& items) override
    {
        m_menu.set(items);
        m_exported_menu.set(items);
    }

private:
    void emit_signal(char const* name)
    {
        g_dbus_connection_emit_signal(
            m_bus.get(), nullptr, ITEM_PATH, "org.kde.StatusNotifierItem", name, nullptr, nullptr);
    }

    void popup_menu()
    {
        auto* menu = m_menu.menu();
        // No menu built yet: the click still reports its events but nothing pops up.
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

    static void on_name_acquired(GDBusConnection*, char const*, gpointer data)
    {
        auto* self = static_cast<NotifierItem*>(data);
        // Set before registering, because send_registration does nothing while it is false.
        self->m_acquired = true;
        self->register_with_watcher();
    }

    void send_registration()
    {
        if (!m_acquired)
            return;
        // NO_AUTO_START means a missing watcher is not started: the call fails with an error that
        // ends the attempts.
        g_dbus_connection_call(m_bus.get(), WATCHER_NAME, WATCHER_PATH, WATCHER_NAME, "RegisterStatusNotifierItem",
            g_variant_new("(s)", m_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, CALL_TIMEOUT_MS, nullptr,
            on_registered, m_anchor.hand_out());
    }

    static void on_registered(GObject* source, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // Taken after the call is finished, so the data is freed whether or not the item still
        // lives.
        auto* self = Anchor<NotifierItem>::take(data);
        if (reply)
            g_variant_unref(reply);
        // Each failure may schedule another send_registration through m_retry; a success sends
        // nothing more.
        if (self && error)
            self->m_retry.schedule<NotifierItem>(
                error, self->m_anchor, [](NotifierItem& item) { item.send_registration(); });
        if (error)
            g_error_free(error);
    }

    static void on_method(GDBusConnection*, char const*, char const*, char const*, char const* method,
        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
    {
        auto* self = static_cast<NotifierItem*>(data);
        std::string name = method;
        // Activate is a left click that opens the menu only when asked to; SecondaryActivate is a
        // middle click; ContextMenu is a right click that always opens the menu. Scroll gets a
        // reply without any event.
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
        // Every declared method returns nothing, so each call gets an empty reply.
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
        // The tooltip text goes in the third field, with an empty icon name, no pixmaps and an
        // empty last field.
        if (name == "ToolTip") {
            return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                self->m_tooltip.c_str(), "");
        }
        if (name == "ItemIsMenu")
            return g_variant_new_boolean(FALSE);
        if (name == "Menu")
            return g_variant_new_object_path(MENU_PATH);
        return nullptr;
    }

    GVariant* pixmaps() const
    {
        auto pixels = to_argb32(m_icon);
        // An icon that converts to no pixels gives an empty array instead of a pixmap with no
        // data.
        if (pixels.empty())
            return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
        // The pixels are copied into the variant, so the local vector may go at return.
        auto* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixels.data(), pixels.size(), 1);
        GVariant* pixmap = g_variant_new("(ii@ay)", gint32(m_icon.width), gint32(m_icon.height), bytes);
        // The floating pixmap is taken by the array, which on_property returns to GDBus.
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
    ExportedMenu m_exported_menu;
    guint m_registration { 0 };
    guint m_owner { 0 };
    bool m_acquired { false };
    Retry m_retry;
    // Declared last, so it is destroyed first, before any other member goes.
    Anchor<NotifierItem> m_anchor { this };
};

// The icon that follows the desktop: it holds the latest options and shows them through the XEmbed
// icon or a StatusNotifierItem, whichever the session bus calls for.
class FollowedTray final : public TrayIcon {
public:
    FollowedTray(fw::TrayOptions const& options, TrayCallbacks callbacks)
        : m_options(options)
        , m_callbacks(std::move(callbacks))
        , m_cancellable(GObjectPtr<GCancellable>::adopt(g_cancellable_new()))
    {
        // No icon shows until the bus arrives; the cancellable lets the destructor end this call
        // and every ask_for_host.
        g_bus_get(G_BUS_TYPE_SESSION, m_cancellable.get(), on_bus, m_anchor.hand_out());
    }

    ~FollowedTray() override
    {
        // Cancelled calls still finish on the loop; their anchor data then reads nullptr.
        g_cancellable_cancel(m_cancellable.get());
        if (m_host_signal)
            g_dbus_connection_signal_unsubscribe(m_bus.get(), m_host_signal);
        if (m_watch)
            g_bus_unwatch_name(m_watch);
    }

    void set_tooltip(std::string const& tooltip) override
    {
        // Kept first, so an icon built later by use_status_icon or use_notifier_item shows the
        // latest tooltip.
        m_options.tooltip = tooltip;
        if (m_icon)
            m_icon->set_tooltip(tooltip);
    }

    void set_menu(std::vector<fw::MenuItem> const& menu) override
    {
        // Kept first for the same reason, so a rebuilt icon shows the latest menu.
        m_options.menu = menu;
        if (m_icon)
            m_icon->set_menu(menu);
    }

private:
    using Here = Anchor<FollowedTray>;

    static void on_bus(GObject*, GAsyncResult* result, gpointer data)
    {
        GDBusConnection* bus = g_bus_get_finish(result, nullptr);
        auto* self = Here::take(data);
        // The tray is gone: the connection it would have used is released.
        if (!self) {
            if (bus)
                g_object_unref(bus);
            return;
        }
        // Without a session bus, only the status icon can show.
        if (!bus) {
            self->use_status_icon();
            return;
        }
        self->m_bus = GObjectPtr<GDBusConnection>::adopt(bus);
        // A host that comes after the watcher says so with this signal.
        self->m_host_signal = g_dbus_connection_signal_subscribe(bus, WATCHER_NAME, WATCHER_NAME,
            "StatusNotifierHostRegistered", WATCHER_PATH, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_host_registered,
            self->m_anchor.hand_out(), Here::release);
        // Called at once with the present owner, or with none, then at every change of owner.
        self->m_watch = g_bus_watch_name_on_connection(bus, WATCHER_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
            on_watcher_appeared, on_watcher_vanished, self->m_anchor.hand_out(), Here::release);
    }

    static void on_watcher_appeared(GDBusConnection*, char const*, char const*, gpointer data)
    {
        auto* self = Here::owner(data);
        if (!self)
            return;
        // A new watcher knows nothing of the item: it registers again.
        if (self->m_item) {
            self->m_item->register_with_watcher();
        } else {
            // Without an item, the new watcher is asked whether a host is there, with every
            // attempt available again.
            self->m_retry.reset();
            self->ask_for_host();
        }
    }

    static void on_watcher_vanished(GDBusConnection*, char const*, gpointer data)
    {
        auto* self = Here::owner(data);
        // The item stays on the bus for the watcher's next owner.
        if (self && !self->m_icon)
            self->use_status_icon();
    }

    static void on_host_registered(
        GDBusConnection*, char const*, char const*, char const*, char const*, GVariant*, gpointer data)
    {
        auto* self = Here::owner(data);
        // Only while no item shows: the answer may turn the status icon into an item.
        if (self && !self->m_item)
            self->ask_for_host();
    }

    void ask_for_host()
    {
        // Reads the watcher's IsStatusNotifierHostRegistered property; GDBus checks that the reply
        // has type (v).
        g_dbus_connection_call(m_bus.get(), WATCHER_NAME, WATCHER_PATH, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", WATCHER_NAME, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NO_AUTO_START, CALL_TIMEOUT_MS, m_cancellable.get(), on_host_answer, m_anchor.hand_out());
    }

    static void on_host_answer(GObject* source, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        auto* self = Here::take(data);
        bool registered = false;
        if (reply) {
            GVariant* value = nullptr;
            g_variant_get(reply, "(v)", &value);
            // Anything but a true boolean counts as no host.
            registered = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
            g_variant_unref(value);
            g_variant_unref(reply);
        }
        if (self && error) {
            // Meanwhile the XEmbed icon shows.
            self->m_retry.schedule<FollowedTray>(error, self->m_anchor, [](FollowedTray& tray) {
                if (!tray.m_item)
                    tray.ask_for_host();
            });
        }
        if (error)
            g_error_free(error);
        // Once an item shows, later answers change nothing. If no host answers and nothing shows
        // yet, an error included, the status icon shows while any retry waits; an icon already
        // shown is not rebuilt.
        if (!self || self->m_item)
            return;
        if (registered)
            self->use_notifier_item();
        else if (!self->m_icon)
            self->use_status_icon();
    }

    void use_status_icon()
    {
        // Cleared before the assignment destroys the old icon, so m_item never names a destroyed
        // item.
        m_item = nullptr;
        m_icon = make_status_icon(m_options, m_callbacks);
    }

    void use_notifier_item()
    {
        auto item = std::make_unique<NotifierItem>(m_bus.get(), m_options, m_callbacks);
        // If start fails, the new item is destroyed here and the current icon, if any, stays.
        if (!item->start()) {
            if (!m_icon)
                use_status_icon();
            return;
        }
        // A non-owning view of the icon m_icon owns, used to tell an item from the status icon.
        m_item = item.get();
        m_icon = std::move(item);
    }

    fw::TrayOptions m_options;
    TrayCallbacks m_callbacks;
    GObjectPtr<GCancellable> m_cancellable;
    GObjectPtr<GDBusConnection> m_bus;
    guint m_host_signal { 0 };
    guint m_watch { 0 };
    std::unique_ptr<TrayIcon> m_icon;
    NotifierItem* m_item { nullptr };
    Retry m_retry;
    Anchor<FollowedTray> m_anchor { this };
};

}

std::unique_ptr<TrayIcon> make_tray_icon(fw::TrayOptions const& options, TrayCallbacks callbacks)
{
    return std::make_unique<FollowedTray>(options, std::move(callbacks));
}

}
