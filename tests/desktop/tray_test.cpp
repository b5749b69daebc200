/*
 * Tests the GTK platform's tray icon as a StatusNotifierItem on the session bus. FakeWatcher takes
 * the watcher's well-known name on a connection and thread of its own and records each item that
 * registers; it can hold back its host answer or export its object late. The tests call the item's
 * methods and properties through call_at, which pumps the test's main loop until the reply comes,
 * because the item answers from that loop. Host records the tray and menu events the platform
 * passes on. The tests skip without DISPLAY and a session bus, and fail when another watcher
 * already owns the name.
 */
#include "platform/gtk/gtk_platform.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

// Stands in for the desktop's StatusNotifierWatcher. It runs on a connection and a thread of its
// own, so that the backend's calls to it never wait on the main loop of the test. It says whether
// a host is registered, or holds that answer until told to give it.
class FakeWatcher {
public:
    struct Options {
        // The value given for IsStatusNotifierHostRegistered.
        bool host { true };
        // When set, property questions are queued in m_held until release.
        bool hold_answers { false };
        // Some watchers take their name before they serve their object: calls then find nothing.
        bool serve_at_once { true };
    };

    FakeWatcher()
        : FakeWatcher(Options {})
    {
    }
    // Starts the thread and blocks until serve has connected, exported its object or not, and
    // asked for the name, so owned() is settled before the constructor returns.
    explicit FakeWatcher(Options options)
        : m_host(options.host)
        , m_hold(options.hold_answers)
        , m_serve_at_once(options.serve_at_once)
    {
        m_thread = std::thread([this] { serve(); });
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [this] { return m_ready; });
    }
    // Leaves the bus: the watcher's name has no owner any more.
    ~FakeWatcher()
    {
        // The quit runs on the watcher's own thread. serve then closes its private connection,
        // which frees the name.
        run([this] { g_main_loop_quit(m_loop); });
        m_thread.join();
    }
    // Written in serve before m_ready is set under the lock, and the constructor waited on that
    // lock, so reading it here needs no lock.
    bool owned() const { return m_owned; }
    std::vector<std::string> registered()
    {
        std::lock_guard lock(m_lock);
        return m_registered;
    }
    size_t held()
    {
        std::lock_guard lock(m_lock);
        return m_held.size();
    }
    // Answers the questions held so far, and every later one at once.
    void release()
    {
        // Runs on the watcher's thread, where invocations are answered. m_hold is cleared under
        // the same lock that takes the held list, so a question arriving afterwards is answered at
        // once instead of being left in a list nothing drains.
        run([this] {
            std::vector<GDBusMethodInvocation*> held;
            {
                std::lock_guard lock(m_lock);
                m_hold = false;
                held.swap(m_held);
            }
            for (auto* invocation : held)
                answer(invocation);
        });
    }
    // Serves the watcher's object, when it did not at once.
    void start_serving()
    {
        run([this] { export_object(); });
    }
    // A host registers: the watcher says so from now on and announces it.
    void register_host()
    {
        // m_host changes on the watcher's thread, where on_method reads it. The signal has no
        // destination, so every listener on the bus receives it.
        run([this] {
            m_host = true;
            g_dbus_connection_emit_signal(m_bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                "StatusNotifierHostRegistered", nullptr, nullptr);
        });
    }

private:
    static constexpr char const* XML = R"XML(<node><interface name="org.kde.StatusNotifierWatcher">
      <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
      <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
      <signal name="StatusNotifierHostRegistered"/>
    </interface></node>)XML";

    // Runs step on the watcher's thread and waits for it.
    void run(std::function<void()> step)
    {
        struct Call {
            std::function<void()> step;
            std::mutex lock;
            std::condition_variable done_changed;
            bool done { false };
        } call { std::move(step), {}, {}, false };
        g_main_context_invoke(
            m_context,
            [](gpointer data) {
                auto* call = static_cast<Call*>(data);
                call->step();
                std::lock_guard lock(call->lock);
                call->done = true;
                call->done_changed.notify_all();
                return G_SOURCE_REMOVE;
            },
            &call);
        std::unique_lock lock(call.lock);
        call.done_changed.wait(lock, [&] { return call.done; });
    }

    void export_object()
    {
        // No property getter: questions about properties come to on_method, where they can wait.
        static GDBusInterfaceVTable const vtable { on_method, nullptr, nullptr, {} };
        // this is the user data, so on_method can reach the watcher.
        g_dbus_connection_register_object(
            m_bus, "/StatusNotifierWatcher", m_info->interfaces[0], &vtable, this, nullptr, nullptr);
    }

    void answer(GDBusMethodInvocation* invocation)
    {
        // Properties.Get answers with a variant, hence the boolean wrapped in "(v)".
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", g_variant_new_boolean(m_host)));
    }

    // Uses a private connection rather than the shared one g_bus_get_sync gives. Closing it at the
    // end therefore drops the name and the object without touching the test's own connection.
    // Pushing m_context first makes the connection deliver its calls on this thread.
    void serve()
    {
        m_context = g_main_context_new();
        g_main_context_push_thread_default(m_context);
        m_loop = g_main_loop_new(m_context, FALSE);
        auto* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        m_bus = address ? g_dbus_connection_new_for_address_sync(address,
                    GDBusConnectionFlags(
                        G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                    nullptr, nullptr, nullptr)
                        : nullptr;
        g_free(address);
        m_info = g_dbus_node_info_new_for_xml(XML, nullptr);
        if (m_bus) {
            if (m_serve_at_once)
                export_object();
            // The name is requested synchronously before m_ready is set. Without serve_at_once,
            // the name is owned but no object answers at /StatusNotifierWatcher.
            GVariant* reply = g_dbus_connection_call_sync(m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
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
        // Questions still held when the loop stops are released without an answer.
        for (auto* invocation : m_held)
            g_object_unref(invocation);
        if (m_bus) {
            g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
            g_object_unref(m_bus);
        }
        g_dbus_node_info_unref(m_info);
        g_main_loop_unref(m_loop);
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }

    // Because the vtable has no property getter, GDBus sends Properties calls here, and each of
    // them, whatever property it asks for, gets the host boolean. Any other call is
    // RegisterStatusNotifierItem, the one method the XML declares.
    static void on_method(GDBusConnection*, char const*, char const*, char const* interface, char const*,
        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
    {
        auto* self = static_cast<FakeWatcher*>(data);
        if (g_str_equal(interface, "org.freedesktop.DBus.Properties")) {
            {
                std::lock_guard lock(self->m_lock);
                if (self->m_hold) {
                    // The invocation is kept unanswered; answer or the cleanup in serve releases
                    // it later.
                    self->m_held.push_back(invocation);
                    return;
                }
            }
            return self->answer(invocation);
        }
        char const* service = nullptr;
        g_variant_get(parameters, "(&s)", &service);
        {
            std::lock_guard lock(self->m_lock);
            self->m_registered.emplace_back(service);
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    bool m_host;
    bool m_hold;
    bool m_serve_at_once;
    GDBusNodeInfo* m_info { nullptr };
    std::thread m_thread;
    GMainContext* m_context { nullptr };
    GMainLoop* m_loop { nullptr };
    GDBusConnection* m_bus { nullptr };
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_ready { false };
    bool m_owned { false };
    std::vector<GDBusMethodInvocation*> m_held;
    std::vector<std::string> m_registered;
};

// Records tray and menu events and ignores every other call.
struct Host final : fw::PlatformHost {
    fw::AssetResponse on_asset_request(std::string_view, std::string_view) override { return {}; }
    void on_ipc(fw::IpcMessage, std::function<void(fw::IpcAnswer)>) override { }
    void on_window_event(fw::WindowEvent const&) override { }
    void on_tray_event(fw::TrayEvent const& event) override { events.push_back(event); }
    void on_menu_event(std::string const& id) override { menu.push_back(id); }
    std::vector<fw::TrayEvent> events;
    std::vector<std::string> menu;
};

// Iterates without blocking and sleeps 1 ms, so the deadline is checked even when nothing is
// pending; it returns false on timeout.
bool pump_until(std::function<bool()> const& done, int timeout_ms = 20000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Calls the item asynchronously: the item answers from the main loop, which the test pumps.
GVariant* call_at(
    std::string const& name, char const* path, char const* interface, char const* method, GVariant* parameters)
{
    auto* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant* reply = nullptr;
    bool finished = false;
    struct Call {
        GVariant** reply;
        bool* finished;
    } call { &reply, &finished };
    // call points at locals. The 5000 ms call timeout is shorter than pump_until's 20 s, so the
    // callback runs before those locals go away; reply stays null on error.
    g_dbus_connection_call(
        bus, name.c_str(), path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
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

GVariant* call_item(std::string const& name, char const* interface, char const* method, GVariant* parameters)
{
    return call_at(name, "/StatusNotifierItem", interface, method, parameters);
}

GVariant* item_property(std::string const& name, char const* property)
{
    auto* reply = call_item(
        name, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", property));
    // Null when the item did not answer; otherwise the value unwrapped from the "(v)" reply.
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
    // A 2×1 RGBA image: opaque red, then blue at alpha 128.
    options.icon = fw::Image { 2, 1, { 255, 0, 0, 255, 0, 0, 255, 128 } };
    options.tooltip = "Lumivane";
    options.menu = { { "open", "Open", false, true }, { "", "", true, true }, { "quit", "Quit", false, true } };
    ASSERT_TRUE(platform->create_tray(options));

    // The item registers with the watcher from the main loop, so the loop is pumped until it does.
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
        // The rectangle has no size and sits at the click point.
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
    // ARGB per pixel: red becomes 255, 255, 0, 0 and the half-transparent blue becomes 128, 0, 0,
    // 255.
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), (std::vector<uint8_t> { 255, 255, 0, 0, 128, 0, 0, 255 }));
    g_variant_unref(bytes);
    g_variant_unref(pixmaps);

    ASSERT_TRUE(platform->set_tray_tooltip("main", "3 left today"));
    auto* tooltip = item_property(name, "ToolTip");
    ASSERT_NE(tooltip, nullptr);
    char const* text = nullptr;
    // Child 2 of the ToolTip structure is its title text.
    g_variant_get_child(tooltip, 2, "&s", &text);
    EXPECT_STREQ(text, "3 left today");
    g_variant_unref(tooltip);

    // Texts from a page are shown as they are: control characters, markup, a megabyte; a NUL ends
    // the text where the desktop's C strings end.
    std::string odd = "1\x01 <b>left</b> &amp;\n" + std::string(1 << 20, 'x');
    // Everything from the NUL onwards is dropped, so the title reads as odd alone.
    ASSERT_TRUE(platform->set_tray_tooltip("main", odd + std::string(1, '\0') + "after"));
    ASSERT_TRUE(platform->set_tray_menu("main", { { "open", odd, false, true }, { "quit", "_Quit", false, true } }));
    tooltip = item_property(name, "ToolTip");
    ASSERT_NE(tooltip, nullptr);
    g_variant_get_child(tooltip, 2, "&s", &text);
    EXPECT_EQ(std::string(text), odd);
    g_variant_unref(tooltip);

    ASSERT_TRUE(platform->remove_tray("main"));
    // The second removal finds no tray, and the item no longer answers at its name, so the call
    // returns null.
    EXPECT_FALSE(platform->remove_tray("main"));
    EXPECT_EQ(call_item(name, "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 1, 1)), nullptr);
    // The host is cleared before it goes out of scope at the end of the test.
    platform->set_host(nullptr);
}

bool have_desktop()
{
    return std::getenv("DISPLAY") && std::getenv("DBUS_SESSION_BUS_ADDRESS");
}

fw::TrayOptions tray_options()
{
    fw::TrayOptions options;
    options.id = "main";
    options.icon = fw::Image { 1, 1, { 1, 2, 3, 255 } };
    options.tooltip = "Lumivane";
    options.menu = { { "open", "Open", false, true }, { "", "", true, true }, { "quit", "_Quit", false, true } };
    return options;
}

struct Entry {
    gint32 id { 0 };
    std::string type;
    std::string label;
    bool operator==(Entry const&) const = default;
};

// The entries of the menu the host reads at the item's Menu path.
std::vector<Entry> menu_entries(std::string const& name, std::string const& path)
{
    auto* reply = call_at(name, path.c_str(), "com.canonical.dbusmenu", "GetLayout",
        g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (!reply)
        return {};
    guint32 revision = 0;
    GVariant* root = nullptr;
    g_variant_get(reply, "(u@(ia{sv}av))", &revision, &root);
    GVariant* children = g_variant_get_child_value(root, 2);
    std::vector<Entry> entries;
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        GVariant* boxed = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed);
        Entry entry;
        GVariant* properties = nullptr;
        // Passing nullptr for the children skips them.
        g_variant_get(child, "(i@a{sv}av)", &entry.id, &properties, nullptr);
        char const* text = nullptr;
        if (g_variant_lookup(properties, "type", "&s", &text))
            entry.type = text;
        if (g_variant_lookup(properties, "label", "&s", &text))
            entry.label = text;
        entries.push_back(entry);
        g_variant_unref(properties);
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(reply);
    return entries;
}

// The signals on the session bus, in the order they came, heard on a connection of the test's own:
// each as its name, and its first argument when that is a text.
class SignalLog {
public:
    SignalLog()
    {
        auto* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        // A private connection of the test's own, so the signals the item sends on the shared
        // connection reach it over the bus.
        m_bus = g_dbus_connection_new_for_address_sync(address,
            GDBusConnectionFlags(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        // No filter on sender, path, interface or member: every signal delivered to this
        // connection is logged.
        m_subscription = g_dbus_connection_signal_subscribe(
            m_bus, nullptr, nullptr, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, char const*, char const*, char const*, char const* member, GVariant* parameters,
                gpointer data) {
                std::string heard = member;
                if (g_variant_n_children(parameters) > 0) {
                    GVariant* first = g_variant_get_child_value(parameters, 0);
                    if (g_variant_is_of_type(first, G_VARIANT_TYPE_STRING))
                        heard += std::string(" ") + g_variant_get_string(first, nullptr);
                    g_variant_unref(first);
                }
                static_cast<std::vector<std::string>*>(data)->push_back(heard);
            },
            &m_heard, nullptr);
        // The bus has the match rule once a call made after it has come back.
        auto* reply = g_dbus_connection_call_sync(m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (reply)
            g_variant_unref(reply);
    }
    ~SignalLog()
    {
        g_dbus_connection_signal_unsubscribe(m_bus, m_subscription);
        g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
        g_object_unref(m_bus);
    }
    // Counts exact matches, name plus first text argument when there is one.
    size_t count(std::string const& heard) const { return std::ranges::count(m_heard, heard); }

private:
    GDBusConnection* m_bus { nullptr };
    guint m_subscription { 0 };
    std::vector<std::string> m_heard;
};

// An item registered with the stand-in watcher. The host outlives the backend, so that nothing the
// backend still holds reaches a host that is gone when a test stops early.
class RegisteredItem : public testing::Test {
protected:
    void SetUp() override
    {
        if (!have_desktop())
            GTEST_SKIP() << "needs a display and a session bus";
        // The watcher exists before the platform, so the tray created next can register with it.
        watcher.emplace();
        ASSERT_TRUE(watcher->owned()) << "another StatusNotifierWatcher runs on this bus";
        platform = gtk::make_platform();
        platform->set_host(&host);
        ASSERT_TRUE(platform->create_tray(tray_options()));
        ASSERT_TRUE(pump_until([&] { return !watcher->registered().empty(); }));
        name = watcher->registered().front();
    }
    void TearDown() override
    {
        // The host is cleared even when a test stopped early, before the platform is destroyed.
        if (platform)
            platform->set_host(nullptr);
    }

    // Declared first, so it is destroyed last, after the platform and the watcher.
    Host host;
    std::optional<FakeWatcher> watcher;
    std::unique_ptr<fw::Platform> platform;
    std::string name;
};

TEST_F(RegisteredItem, ExportsItsMenuForHostsThatReadDBusMenu)
{

    // A left click stays a click on the icon; the menu lies at a path of the item's own.
    auto* is_menu = item_property(name, "ItemIsMenu");
    ASSERT_NE(is_menu, nullptr);
    // False, so a left click stays an activation of the icon and does not open the menu.
    EXPECT_FALSE(g_variant_get_boolean(is_menu));
    g_variant_unref(is_menu);
    auto* menu_path = item_property(name, "Menu");
    ASSERT_NE(menu_path, nullptr);
    std::string path = g_variant_get_string(menu_path, nullptr);
    g_variant_unref(menu_path);
    EXPECT_NE(path, "/NO_DBUSMENU");

    std::vector<Entry> entries;
    // Polls until all three entries can be read from the menu path.
    ASSERT_TRUE(pump_until([&] { return (entries = menu_entries(name, path)).size() == 3; }));
    EXPECT_EQ(entries[0].label, "Open");
    EXPECT_EQ(entries[1].type, "separator");
    // Hosts read an underscore as a mnemonic: doubled, it shows as written.
    EXPECT_EQ(entries[2].label, "__Quit");

    // Choosing an entry reaches the program's menu handler with the entry's id.
    for (auto const& [entry, id] : { std::pair { entries[2], "quit" }, std::pair { entries[0], "open" } }) {
        host.menu.clear();
        auto* reply = call_at(name, path.c_str(), "com.canonical.dbusmenu", "Event",
            g_variant_new("(isvu)", entry.id, "clicked", g_variant_new_int32(0), 0u));
        ASSERT_NE(reply, nullptr) << id;
        g_variant_unref(reply);
        ASSERT_TRUE(pump_until([&] { return !host.menu.empty(); })) << id;
        EXPECT_EQ(host.menu, std::vector<std::string> { id });
    }

    // New texts: the layout changes and hosts are told, the item stays registered as it was.
    SignalLog signals;
    ASSERT_TRUE(platform->set_tray_menu(
        "main", { { "open", "Öffnen", false, true }, { "", "", true, true }, { "quit", "Beenden", false, true } }));
    ASSERT_TRUE(pump_until([&] { return signals.count("LayoutUpdated") > 0; }));
    entries = menu_entries(name, path);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].label, "Öffnen");
    EXPECT_EQ(entries[2].label, "Beenden");
    host.menu.clear();
    auto* reply = call_at(name, path.c_str(), "com.canonical.dbusmenu", "Event",
        g_variant_new("(isvu)", entries[2].id, "clicked", g_variant_new_int32(0), 0u));
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    ASSERT_TRUE(pump_until([&] { return !host.menu.empty(); }));
    EXPECT_EQ(host.menu, std::vector<std::string> { "quit" });
    // Still one registration: changing the menu did not make the item register again.
    EXPECT_EQ(watcher->registered().size(), 1u);

    // A disabled entry, the separator or an id the menu does not have reaches nothing: the choice
    // that follows them is the only one heard.
    ASSERT_TRUE(platform->set_tray_menu(
        "main", { { "open", "Open", false, true }, { "", "", true, true }, { "quit", "Quit", false, false } }));
    // The new "Quit" has no underscore, so the label shows unchanged once this layout is read.
    ASSERT_TRUE(pump_until([&] {
        entries = menu_entries(name, path);
        return entries.size() == 3 && entries[2].label == "Quit";
    }));
    host.menu.clear();
    Entry const unknown { 9999, "", "" };
    // The disabled quit, the separator, the unknown id 9999 and finally open. Only "open" may
    // reach the handler.
    for (auto const& entry : { entries[2], entries[1], unknown, entries[0] }) {
        reply = call_at(name, path.c_str(), "com.canonical.dbusmenu", "Event",
            g_variant_new("(isvu)", entry.id, "clicked", g_variant_new_int32(0), 0u));
        // The server may refuse the call for an entry that cannot be chosen.
        if (reply)
            g_variant_unref(reply);
    }
    ASSERT_TRUE(pump_until([&] { return !host.menu.empty(); }));
    EXPECT_EQ(host.menu, std::vector<std::string> { "open" });

    ASSERT_TRUE(platform->remove_tray("main"));
    platform->set_host(nullptr);
}

TEST_F(RegisteredItem, TellsHostsOfANewTooltipOnlyWhenItChanges)
{

    SignalLog signals;
    // The tooltip starts as "Lumivane" from tray_options, so only the changes to "3 left today"
    // and to "2 left today" count: 2 NewToolTip signals.
    for (auto const* text : { "Lumivane", "3 left today", "3 left today", "2 left today", "2 left today" })
        ASSERT_TRUE(platform->set_tray_tooltip("main", text));
    // The item leaves the bus after them: once the bus says its name has gone, every signal it sent
    // before has come.
    ASSERT_TRUE(platform->remove_tray("main"));
    // The first argument of NameOwnerChanged is the name whose owner changed.
    ASSERT_TRUE(pump_until([&] { return signals.count("NameOwnerChanged " + name) > 0; }));
    EXPECT_EQ(signals.count("NewToolTip"), 2u);
    platform->set_host(nullptr);
}

TEST(NotifierItem, FollowsTheWatchersName)
{
    if (!have_desktop())
        GTEST_SKIP() << "needs a display and a session bus";
    enum class Start { Restarted, RestartedServingLate, ServingLate, AppearsLater, HostComesLater };
    struct Case {
        char const* what;
        Start start;
    } const cases[] = {
        { "the watcher gets a new owner", Start::Restarted },
        { "the new owner serves its object only after taking the name", Start::RestartedServingLate },
        { "the watcher serves its object only after taking the name", Start::ServingLate },
        { "a watcher appears after the icon was made", Start::AppearsLater },
        { "a host registers with the watcher after the icon was made", Start::HostComesLater },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto platform = gtk::make_platform();
        Host host;
        platform->set_host(&host);
        std::unique_ptr<FakeWatcher> watcher;
        if (c.start != Start::AppearsLater) {
            // The host is absent only for HostComesLater, and the object is served late only for
            // ServingLate.
            watcher = std::make_unique<FakeWatcher>(
                FakeWatcher::Options { c.start != Start::HostComesLater, false, c.start != Start::ServingLate });
        }
        ASSERT_TRUE(!watcher || watcher->owned()) << "another StatusNotifierWatcher runs on this bus";
        ASSERT_TRUE(platform->create_tray(tray_options()));
        std::string name;

        switch (c.start) {
        case Start::Restarted:
        case Start::RestartedServingLate: {
            ASSERT_TRUE(pump_until([&] { return !watcher->registered().empty(); }));
            name = watcher->registered().front();
            // Dropping the watcher frees its name before the new owner takes it.
            watcher.reset();
            bool late = c.start == Start::RestartedServingLate;
            watcher = std::make_unique<FakeWatcher>(FakeWatcher::Options { true, false, !late });
            ASSERT_TRUE(watcher->owned());
            if (late) {
                // A 300 ms wait with a condition that never holds, so the item tries the watcher
                // and finds no object to answer it.
                pump_until([] { return false; }, 300);
                watcher->start_serving();
            }
            break;
        }
        case Start::ServingLate:
            pump_until([] { return false; }, 300);
            watcher->start_serving();
            break;
        case Start::AppearsLater:
            // The icon waits in the XEmbed tray meanwhile.
            pump_until([] { return false; }, 300);
            watcher = std::make_unique<FakeWatcher>();
            ASSERT_TRUE(watcher->owned());
            break;
        case Start::HostComesLater:
            pump_until([] { return false; }, 300);
            // With no host registered, the item has not registered yet.
            EXPECT_TRUE(watcher->registered().empty());
            watcher->register_host();
            break;
        }
        ASSERT_TRUE(pump_until([&] { return !watcher->registered().empty(); }));
        auto registered = watcher->registered().front();
        EXPECT_TRUE(registered.starts_with("org.kde.StatusNotifierItem-")) << registered;
        if (!name.empty()) {
            // After the restart, the item registers again under the same name.
            EXPECT_EQ(registered, name);
        }
        // The item answers at its name.
        auto* tooltip = item_property(registered, "ToolTip");
        EXPECT_NE(tooltip, nullptr);
        if (tooltip)
            g_variant_unref(tooltip);

        ASSERT_TRUE(platform->remove_tray("main"));
        platform->set_host(nullptr);
    }
}

TEST(NotifierItem, MakingTheIconDoesNotWaitForTheWatcher)
{
    if (!have_desktop())
        GTEST_SKIP() << "needs a display and a session bus";
    // hold_answers is set: the watcher keeps the host question unanswered until release.
    FakeWatcher watcher(FakeWatcher::Options { true, true });
    ASSERT_TRUE(watcher.owned()) << "another StatusNotifierWatcher runs on this bus";
    auto platform = gtk::make_platform();
    Host host;
    platform->set_host(&host);

    // The watcher keeps its answer; the icon is made all the same, and the loop goes on.
    ASSERT_TRUE(platform->create_tray(tray_options()));
    // A held question shows the item has asked, and create_tray has returned without waiting for
    // the answer.
    ASSERT_TRUE(pump_until([&] { return watcher.held() > 0; }));
    EXPECT_TRUE(platform->has_tray("main"));
    ASSERT_TRUE(platform->set_tray_tooltip("main", "2 left today"));
    watcher.release();
    ASSERT_TRUE(pump_until([&] { return !watcher.registered().empty(); }));
    // What changed meanwhile is what the item shows.
    auto* tooltip = item_property(watcher.registered().front(), "ToolTip");
    ASSERT_NE(tooltip, nullptr);
    char const* text = nullptr;
    g_variant_get_child(tooltip, 2, "&s", &text);
    // The tooltip set while the question was held is what the registered item shows.
    EXPECT_STREQ(text, "2 left today");
    g_variant_unref(tooltip);

    ASSERT_TRUE(platform->remove_tray("main"));
    platform->set_host(nullptr);
}

}
