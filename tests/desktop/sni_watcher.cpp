// Stands in for a desktop's StatusNotifierWatcher with a host: owns the watcher's name on the
// session bus, says a host is registered, and prints "registered <service>" for each item that
// registers. Prints "ready" once it owns the name; exits with 1 when it cannot.

#include <cstdio>
#include <gio/gio.h>

namespace {

constexpr char const* XML = R"XML(<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
</interface></node>)XML";

GPtrArray* items = nullptr;

void on_method(GDBusConnection*, char const* sender, char const*, char const*, char const* method, GVariant* parameters,
    GDBusMethodInvocation* invocation, gpointer)
{
    if (g_str_equal(method, "RegisterStatusNotifierItem")) {
        char const* service = nullptr;
        g_variant_get(parameters, "(&s)", &service);
        // Items may give a path instead of a name: then the caller's name is the service.
        char const* name = service[0] == '/' ? sender : service;
        g_ptr_array_add(items, g_strdup(name));
        std::printf("registered %s\n", name);
        std::fflush(stdout);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_property(GDBusConnection*, char const*, char const*, char const*, char const* property, GError**, gpointer)
{
    if (g_str_equal(property, "IsStatusNotifierHostRegistered"))
        return g_variant_new_boolean(TRUE);
    if (g_str_equal(property, "ProtocolVersion"))
        return g_variant_new_int32(0);
    return g_variant_new_strv(reinterpret_cast<char const* const*>(items->pdata), items->len);
}

void on_acquired(GDBusConnection*, char const*, gpointer)
{
    std::printf("ready\n");
    std::fflush(stdout);
}

void on_lost(GDBusConnection*, char const*, gpointer loop)
{
    std::fprintf(stderr, "cannot own org.kde.StatusNotifierWatcher\n");
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

}

int main()
{
    items = g_ptr_array_new_with_free_func(g_free);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::fprintf(stderr, "no session bus: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(XML, nullptr);
    static GDBusInterfaceVTable const vtable { on_method, on_property, nullptr, {} };
    g_dbus_connection_register_object(
        bus, "/StatusNotifierWatcher", info->interfaces[0], &vtable, nullptr, nullptr, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_bus_own_name_on_connection(
        bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_acquired, on_lost, loop, nullptr);
    g_main_loop_run(loop);
    return 1;
}
