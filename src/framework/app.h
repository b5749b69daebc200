#pragma once

#include "framework/app_context.h"
#include "framework/component.h"
#include "framework/desktop.h"
#include "framework/event_bus.h"
#include "framework/invocation.h"
#include "framework/json.h"
#include "framework/result.h"
#include "framework/worker_pool.h"

#include <any>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

namespace fw {

class App;
class Platform;
struct PreparedIcon;
struct WebviewSetup;

// Owns the backend an application runs on. The program hands one in without ever seeing its
// interface; the framework deletes it, where its type is known.
struct PlatformDeleter {
    PlatformDeleter() = default;
    template <typename T> PlatformDeleter(std::default_delete<T> const&) { }
    void operator()(Platform* platform) const;
};
using PlatformPtr = std::unique_ptr<Platform, PlatformDeleter>;

using WindowEventHandler = void (*)(App&, WindowEvent const&);
using TrayEventHandler = void (*)(App&, TrayEvent const&);
// Receives the id of the chosen menu item.
using MenuEventHandler = void (*)(App&, std::string const&);
using SetupHook = Result<void> (*)(App&);
// Returns false when the command is not the program's; the framework then answers "not found".
using InvokeHandler = bool (*)(App&, Invocation&);

// A window by label. Cheap to copy; every call goes to the main thread's backend.
class Window {
public:
    Window(App& app, std::string label);
    std::string const& label() const { return m_label; }

    Result<void> show() const;
    Result<void> hide() const;
    Result<void> unminimize() const;
    Result<void> set_focus() const;
    Result<void> set_maximized(bool maximized) const;
    Result<void> set_title(std::string const& title) const;
    Result<void> set_icon(Image const& icon) const;
    Result<void> set_icon(PreparedIcon const& icon) const;
    Result<void> set_size(LogicalSize size) const;
    Result<void> set_position(LogicalPosition position) const;
    // The top-left corner in physical pixels of the virtual screen.
    Result<void> set_position(PhysicalPosition position) const;
    Result<void> close() const; // destroys the window
    Result<bool> is_maximized() const;
    Result<bool> is_minimized() const;
    Result<bool> is_fullscreen() const;
    Result<bool> is_visible() const;
    Result<bool> is_focused() const;
    Result<double> scale_factor() const;
    Result<PhysicalPosition> outer_position() const;
    Result<PhysicalSize> inner_size() const;
    Result<PhysicalSize> outer_size() const;

private:
    App* m_app;
    std::string m_label;
};

// A notification-area icon by id. Cheap to copy; main thread only. Calls on an icon that does not
// exist fail.
class Tray {
public:
    Tray(App& app, std::string id);
    std::string const& id() const { return m_id; }

    Result<void> set_menu(std::vector<MenuItem> const& menu) const;
    Result<void> set_tooltip(std::string const& tooltip) const;
    Result<void> remove() const;

private:
    App* m_app;
    std::string m_id;
};

class Builder {
public:
    explicit Builder(PlatformPtr platform);
    ~Builder();
    Builder(Builder&&) noexcept;

    Builder& component(std::unique_ptr<Component> component);
    template <typename T> Builder& manage(std::shared_ptr<T> value)
    {
        m_state[std::type_index(typeid(T))] = std::static_pointer_cast<void>(std::move(value));
        return *this;
    }
    Builder& on_window_event(WindowEventHandler handler);
    // Clicks on the notification-area icon and choices in its menu.
    Builder& on_tray_event(TrayEventHandler handler);
    Builder& on_menu_event(MenuEventHandler handler);
    Builder& setup(SetupHook hook);
    Builder& invoke_handler(InvokeHandler handler);

    std::string const& invoke_key() const { return m_invoke_key; }
    // The page-side bridge every page of the program's origin receives at document start.
    std::string const& bridge_script() const { return m_bridge_script; }

    // The registered components' names, in registration order.
    std::vector<std::string_view> component_names() const
    {
        std::vector<std::string_view> names;
        for (auto const& c : m_components)
            names.push_back(c->name());
        return names;
    }

    // Builds the application; components are set up in registration order.
    Result<std::unique_ptr<App>> build(AppContext context);

private:
    friend class App;
    PlatformPtr m_platform;
    std::vector<std::unique_ptr<Component>> m_components;
    std::map<std::type_index, std::shared_ptr<void>> m_state;
    WindowEventHandler m_window_event_handler { nullptr };
    TrayEventHandler m_tray_event_handler { nullptr };
    MenuEventHandler m_menu_event_handler { nullptr };
    SetupHook m_setup { nullptr };
    InvokeHandler m_invoke_handler { nullptr };
    std::string m_invoke_key;
    std::string m_bridge_script;
};

class App final {
public:
    ~App();
    App(App const&) = delete;
    App& operator=(App const&) = delete;

    // Runs the event loop until exit(); creates the configured windows and runs the setup step
    // once the loop is ready. Returns the exit status.
    int run();
    void exit(int code);

    AppContext const& context() const { return m_context; }
    Config const& config() const { return m_context.config; }
    std::string const& invoke_key() const { return m_invoke_key; }

    template <typename T> T& state() const
    {
        auto it = m_state.find(std::type_index(typeid(T)));
        if (it == m_state.end())
            fatal_missing_state(typeid(T).name());
        return *static_cast<T*>(it->second.get());
    }

    template <typename T> T* component() const
    {
        for (auto const& c : m_components)
            if (auto* typed = dynamic_cast<T*>(c.get()))
                return typed;
        return nullptr;
    }

    std::optional<Window> get_window(std::string const& label);
    // Creates a window with its webview; main thread only.
    Result<Window> create_window(WindowOptions const& options);

    // Shows a notification-area icon; main thread only. Its clicks and menu choices reach the
    // handlers given to the Builder.
    Result<Tray> create_tray(TrayOptions const& options);
    Tray tray(std::string id) { return Tray(*this, std::move(id)); }
    // The icon with this id, if there is one; main thread only.
    std::optional<Tray> find_tray(std::string const& id);

    // Monitors in the system's enumeration order, with their work areas and scale factors.
    std::vector<Monitor> monitors() const;
    std::optional<Monitor> primary_monitor() const;
    // The user's interface languages, most preferred first, as names such as "de-DE".
    std::vector<std::string> preferred_languages() const;

    bool on_main_thread() const;
    // The icon made ready for Window::set_icon; on any thread, so that a worker does the scaling.
    Result<std::shared_ptr<PreparedIcon const>> prepare_icon(Image const& icon) const;

    // Main-thread queue; thread-safe.
    void post(std::function<void()> task);
    // Runs task on the main thread and waits for it; from the main thread it runs at once. Once
    // the event loop has ended nothing runs it any more: the call then returns without running it.
    void run_on_main(std::function<void()> const& task);
    // Asynchronous runtime.
    void spawn(std::function<void()> task);

    // Events to every page that listens and to native listeners; thread-safe.
    void emit(std::string const& event, Json const& payload);
    void emit_to(std::string const& label, std::string const& event, Json const& payload);
    uint64_t listen(std::string const& event, EventListener listener);
    void unlisten(uint64_t id);

    // The directories the program's data lives in (identifier below the user's folders).
    std::optional<std::filesystem::path> app_config_dir() const;
    std::optional<std::filesystem::path> app_cache_dir() const;
    std::optional<std::filesystem::path> app_data_dir() const;

private:
    friend class Builder;
    // The framework's own parts reach the backend through this; the program cannot.
    friend Platform& platform_of(App& app);
    // Receives the backend's calls (defined with them, where the backend's interface is known).
    class Host;

    App(Builder&& builder, AppContext context);
    [[noreturn]] static void fatal_missing_state(char const* name);
    Platform& platform() const { return *m_platform; }

    void on_window_event(WindowEvent const& event);

    friend class EventComponent;
    EventBus& events() { return *m_events; }
    void deliver_to_page(std::string const& label, std::string const& event, Json const& payload);
    WebviewSetup webview_setup() const;

    PlatformPtr m_platform;
    std::unique_ptr<Host> m_host;
    AppContext m_context;
    std::vector<std::unique_ptr<Component>> m_components;
    std::map<std::type_index, std::shared_ptr<void>> m_state;
    WindowEventHandler m_window_event_handler;
    TrayEventHandler m_tray_event_handler;
    MenuEventHandler m_menu_event_handler;
    SetupHook m_setup;
    InvokeHandler m_invoke_handler;
    std::string m_invoke_key;
    std::string m_bridge_script;
    std::string m_page_scripts;
    std::unique_ptr<WorkerPool> m_workers;
    // Whether the event loop has ended, for threads waiting on work they posted to it. Shared with
    // the posted closures, which may outlive the App in a queue that is never run.
    struct MainLoopState {
        std::mutex lock;
        std::condition_variable changed;
        bool ended { false };
    };
    std::shared_ptr<MainLoopState> m_loop_state { std::make_shared<MainLoopState>() };

    std::unique_ptr<EventBus> m_events { std::make_unique<EventBus>() };
};

}
