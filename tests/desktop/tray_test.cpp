#include "platform/gtk/gtk_platform.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// Stands in for the desktop's StatusNotifierWatcher. It runs on a connection and a thread of its
// own, so that the backend's calls to it never wait on the main loop of the test.
class FakeWatcher {
public:
    FakeWatcher()
    {
        m_thread = std::thread([this] { serve(); });
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [this] { return m_ready; });
    }
    ~FakeWatcher()
    {
        g_main_context_invoke(
            m_context, [](gpointer loop) { return g_main_loop_quit(static_cast<GMainLoop*>(loop)), G_SOURCE_REMOVE; },
            m_loop);
        m_thread.join();
    }
    bool owned() const { return m_owned; }
    std::vector<std::string> registered()
    {
        std::lock_guard lock(m_lock);
        return m_registered;
    }

private:
    static constexpr char const* XML = R"XML(<node><interface name="org.kde.StatusNotifierWatcher">
      <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
      <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    </interface></node>)XML";

    void serve()
    {
        m_context = g_main_context_new();
        g_main_context_push_thread_default(m_context);
        m_loop = g_main_loop_new(m_context, FALSE);
        auto* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        GDBusConnection* bus = address ? g_dbus_connection_new_for_address_sync(address,
                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                       | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                   nullptr, nullptr, nullptr)
                                       : nullptr;
        g_free(address);
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(XML, nullptr);
        if (bus) {
            static GDBusInterfaceVTable const vtable { on_method, on_property, nullptr, {} };
            g_dbus_connection_register_object(
                bus, "/StatusNotifierWatcher", info->interfaces[0], &vtable, this, nullptr, nullptr);
            GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u),
                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            if (reply) {
                guint32 result = 0;
                g_variant_get(reply, "(u)", &result);
                m_owned = result == 1;
                g_variant_unref(reply);
            }
        }
        {
            std::lock_guard lock(m_lock);
            m_ready = true;
        }
        m_changed.notify_all();
        g_main_loop_run(m_loop);
        if (bus)
            g_object_unref(bus);
        g_dbus_node_info_unref(info);
        g_main_loop_unref(m_loop);
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }

    static void on_method(GDBusConnection*, char const*, char const*, char const*, char const*, GVariant* parameters,
        GDBusMethodInvocation* invocation, gpointer data)
    {
        auto* self = static_cast<FakeWatcher*>(data);
        char const* service = nullptr;
        g_variant_get(parameters, "(&s)", &service);
        {
            std::lock_guard lock(self->m_lock);
            self->m_registered.emplace_back(service);
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    static GVariant* on_property(
        GDBusConnection*, char const*, char const*, char const*, char const*, GError**, gpointer)
    {
        return g_variant_new_boolean(TRUE);
    }

    std::thread m_thread;
    GMainContext* m_context { nullptr };
    GMainLoop* m_loop { nullptr };
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_ready { false };
    bool m_owned { false };
    std::vector<std::string> m_registered;
};

struct Host final : fw::PlatformHost {
    fw::AssetResponse on_asset_request(std::string_view, std::string_view) override { return {}; }
    void on_ipc(fw::IpcMessage, std::function<void(fw::IpcAnswer)>) override { }
    void on_window_event(fw::WindowEvent const&) override { }
    void on_tray_event(fw::TrayEvent const& event) override { events.push_back(event); }
    void on_menu_event(std::string const& id) override { menu.push_back(id); }
    std::vector<fw::TrayEvent> events;
    std::vector<std::string> menu;
};

bool pump_until(std::function<bool()> const& done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Calls the item asynchronously: the item answers from the main loop, which the test pumps.
GVariant* call_item(std::string const& name, char const* interface, char const* method, GVariant* parameters)
{
    auto* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant* reply = nullptr;
    bool finished = false;
    struct Call {
        GVariant** reply;
        bool* finished;
    } call { &reply, &finished };
    g_dbus_connection_call(
        bus, name.c_str(), "/StatusNotifierItem", interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 2000,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* call = static_cast<Call*>(data);
            *call->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            *call->finished = true;
        },
        &call);
    pump_until([&] { return finished; });
    g_object_unref(bus);
    return reply;
}

GVariant* item_property(std::string const& name, char const* property)
{
    auto* reply = call_item(
        name, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", property));
    if (!reply)
        return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
}

TEST(NotifierItem, ServesTheTrayIconOverDBus)
{
    if (!std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs a display and a session bus";
    FakeWatcher watcher;
    ASSERT_TRUE(watcher.owned()) << "another StatusNotifierWatcher runs on this bus";

    auto platform = gtk::make_platform();
    Host host;
    platform->set_host(&host);
    fw::TrayOptions options;
    options.id = "main";
    options.icon = fw::Image { 2, 1, { 255, 0, 0, 255, 0, 0, 255, 128 } };
    options.tooltip = "Lumivane";
    options.menu = { { "open", "Open", false, true }, { "", "", true, true }, { "quit", "Quit", false, true } };
    ASSERT_TRUE(platform->create_tray(options));

    ASSERT_TRUE(pump_until([&] { return !watcher.registered().empty(); }));
    auto name = watcher.registered().front();
    EXPECT_TRUE(name.starts_with("org.kde.StatusNotifierItem-")) << name;

    // The host's click gives the click point; a click is a press and a release.
    auto* reply = call_item(name, "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 1700, 1040));
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    ASSERT_TRUE(pump_until([&] { return host.events.size() >= 2; }));
    ASSERT_EQ(host.events.size(), 2u);
    for (auto const& event : host.events) {
        EXPECT_EQ(event.id, "main");
        EXPECT_EQ(event.kind, fw::TrayEvent::Kind::Click);
        EXPECT_EQ(event.button, fw::MouseButton::Left);
        EXPECT_EQ(event.position, (fw::PhysicalPosition { 1700, 1040 }));
        EXPECT_EQ(event.rect, (fw::PhysicalRect { { 1700, 1040 }, { 0, 0 } }));
    }
    EXPECT_EQ(host.events[0].state, fw::ButtonState::Down);
    EXPECT_EQ(host.events[1].state, fw::ButtonState::Up);

    // Icon pixels as ARGB in network order, and the tooltip, which follows the program's changes.
    auto* pixmaps = item_property(name, "IconPixmap");
    ASSERT_NE(pixmaps, nullptr);
    ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
    gint32 width = 0;
    gint32 height = 0;
    GVariant* bytes = nullptr;
    g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
    gsize size = 0;
    auto const* data = static_cast<uint8_t const*>(g_variant_get_fixed_array(bytes, &size, 1));
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 1);
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), (std::vector<uint8_t> { 255, 255, 0, 0, 128, 0, 0, 255 }));
    g_variant_unref(bytes);
    g_variant_unref(pixmaps);

    ASSERT_TRUE(platform->set_tray_tooltip("main", "3 left today"));
    auto* tooltip = item_property(name, "ToolTip");
    ASSERT_NE(tooltip, nullptr);
    char const* text = nullptr;
    g_variant_get_child(tooltip, 2, "&s", &text);
    EXPECT_STREQ(text, "3 left today");
    g_variant_unref(tooltip);

    // Texts from a page are shown as they are: control characters, markup, a megabyte; a NUL ends
    // the text where the desktop's C strings end.
    std::string odd = "1\x01 <b>left</b> &amp;\n" + std::string(1 << 20, 'x');
    ASSERT_TRUE(platform->set_tray_tooltip("main", odd + std::string(1, '\0') + "after"));
    ASSERT_TRUE(platform->set_tray_menu("main", { { "open", odd, false, true }, { "quit", "_Quit", false, true } }));
    tooltip = item_property(name, "ToolTip");
    ASSERT_NE(tooltip, nullptr);
    g_variant_get_child(tooltip, 2, "&s", &text);
    EXPECT_EQ(std::string(text), odd);
    g_variant_unref(tooltip);

    ASSERT_TRUE(platform->remove_tray("main"));
    EXPECT_FALSE(platform->remove_tray("main"));
    EXPECT_EQ(call_item(name, "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 1, 1)), nullptr);
    platform->set_host(nullptr);
}

}
