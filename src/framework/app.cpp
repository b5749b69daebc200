/*
 * Turns a Builder's parts into a running application and passes its calls on to the backend. The
 * constructor moves in the Builder's backend, components, state and handlers, appends the core
 * components, joins their page scripts and registers the Host as the backend's receiver. The
 * destructor stops the workers before unregistering it. run() warms the first pages' assets on
 * workers, then creates the configured windows and runs the setup hook once the loop is ready.
 * When the loop ends it marks the shared loop state ended, which releases waiting run_on_main
 * callers, and calls each component's on_exit.
 */
#include "framework/app.h"
#include "framework/app_host.h"

#include "framework/assets.h"
#include "framework/bridge_script.h"
#include "framework/components/core_components.h"
#include "framework/fatal.h"
#include "framework/json_body.h"
#include "framework/platform.h"
#include "framework/system.h"

namespace fw {

void PlatformDeleter::operator()(Platform* platform) const
{
    delete platform;
}

Platform& platform_of(App& app)
{
    return app.platform();
}

App::App(Builder&& builder, AppContext context)
    : m_platform(std::move(builder.m_platform))
    , m_host(std::make_unique<Host>(*this))
    , m_context(std::move(context))
    , m_components(std::move(builder.m_components))
    , m_state(std::move(builder.m_state))
    , m_window_event_handler(builder.m_window_event_handler)
    , m_tray_event_handler(builder.m_tray_event_handler)
    , m_menu_event_handler(builder.m_menu_event_handler)
    , m_setup(builder.m_setup)
    , m_invoke_handler(builder.m_invoke_handler)
    , m_invoke_key(std::move(builder.m_invoke_key))
    , m_bridge_script(std::move(builder.m_bridge_script))
    , m_workers(std::make_unique<WorkerPool>(4))
{
    // Core components go after the program's, so component<T>() finds a program component of a
    // matching type first, and core page scripts come after the program's.
    for (auto& component : core_components())
        m_components.push_back(std::move(component));
    // Each script is followed by a newline and all are joined into one string, which webview_setup
    // adds as a single init script after the bridge.
    for (auto const& component : m_components)
        for (auto const& script : component->page_scripts())
            m_page_scripts += script + "\n";
    // Registered last, once every member the Host may reach is built, since the backend can call
    // in from here on.
    m_platform->set_host(m_host.get());
}

App::~App()
{
    // Workers may still post to the platform: stop them first.
    m_workers.reset();
    m_platform->set_host(nullptr);
}

void App::fatal_missing_state(char const* name)
{
    fatal(std::string("state not managed: ") + name);
}

int App::run()
{
    // The first pages and the files they name are decoded on a worker while the web views start,
    // instead of on the event loop when the pages ask for them.
    for (auto const& options : m_context.config.windows)
        if (options.create)
            m_workers->spawn([assets = m_context.assets, url = options.url] {
                for (auto const& key : page_and_named_files(assets, url))
                    (void)assets.get(key);
            });
    {
        // Reset under the lock, so that run_on_main callers made during a later run wait again
        // instead of returning at once.
        std::lock_guard guard(m_loop_state->lock);
        m_loop_state->ended = false;
    }
    // Runs once the loop is ready; a configured window that cannot be created, or a failing setup
    // hook, ends the program.
    int code = m_platform->run([this] {
        for (auto const& options : m_context.config.windows) {
            if (!options.create)
                continue;
            if (auto window = create_window(options); !window)
                fatal("Failed to setup app: " + window.error());
        }
        if (m_setup) {
            if (auto result = m_setup(*this); !result)
                fatal("Failed to setup app: " + result.error());
        }
    });
    {
        // Set under the lock before notifying, so a waiter checking its predicate cannot miss the
        // change.
        std::lock_guard guard(m_loop_state->lock);
        m_loop_state->ended = true;
    }
    m_loop_state->changed.notify_all();
    for (auto& component : m_components)
        component->on_exit(*this);
    return code;
}

void App::exit(int code)
{
    m_platform->exit(code);
}

std::optional<Window> App::get_window(std::string const& label)
{
    if (!m_platform->has_window(label))
        return std::nullopt;
    return Window(*this, label);
}

WebviewSetup App::webview_setup() const
{
    WebviewSetup setup;
    setup.init_scripts.push_back(m_bridge_script);
    if (!m_page_scripts.empty())
        setup.init_scripts.push_back(m_page_scripts);
    if (auto dir = app_data_dir())
        setup.data_directory = *dir / "webview";
    if (auto dir = app_cache_dir())
        setup.cache_directory = *dir / "webview";
    return setup;
}

Result<Window> App::create_window(WindowOptions const& options)
{
    // Labels are unique; a duplicate is refused before the backend is touched.
    if (m_platform->has_window(options.label))
        return error("a window with the label `" + options.label + "` already exists");
    WindowOptions effective = options;
    if (!effective.icon)
        effective.icon = m_context.default_window_icon;
    WebviewSetup setup = webview_setup();
    // Index 1 puts the window script after the bridge script and before the joined page scripts:
    // [bridge, page] becomes [bridge, window, page], or [bridge, window] when there are no page
    // scripts.
    setup.init_scripts.insert(setup.init_scripts.begin() + 1, render_window_script(options.label));
    if (auto result = m_platform->create_window(effective, setup); !result)
        return error(result.error());
    // Components hear of the window only after the backend has created it.
    for (auto& component : m_components)
        component->on_window_created(*this, options.label);
    return Window(*this, options.label);
}

Result<Tray> App::create_tray(TrayOptions const& options)
{
    if (auto made = m_platform->create_tray(options); !made)
        return error(made.error());
    return Tray(*this, options.id);
}

std::optional<Tray> App::find_tray(std::string const& id)
{
    if (!m_platform->has_tray(id))
        return std::nullopt;
    return Tray(*this, id);
}

std::vector<Monitor> App::monitors() const
{
    return m_platform->monitors();
}

std::optional<Monitor> App::primary_monitor() const
{
    return m_platform->primary_monitor();
}

std::vector<std::string> App::preferred_languages() const
{
    return m_platform->preferred_languages();
}

Result<std::shared_ptr<PreparedIcon const>> App::prepare_icon(Image const& icon) const
{
    return m_platform->prepare_icon(icon);
}

bool App::on_main_thread() const
{
    return m_platform->on_main_thread();
}

void App::post(std::function<void()> task)
{
    m_platform->post(std::move(task));
}

void App::run_on_main(std::function<void()> const& task)
{
    // On the main thread the task runs at once; posting it and waiting would block the loop that
    // has to run it.
    if (m_platform->on_main_thread()) {
        task();
        return;
    }
    struct Call {
        bool started { false };
        bool done { false };
        bool abandoned { false };
    };
    // The call's flags live on the heap, shared with the posted closure, which may run or sit in
    // the queue after this frame returns.
    auto call = std::make_shared<Call>();
    auto state = m_loop_state;
    {
        std::lock_guard guard(state->lock);
        if (state->ended)
            return;
    }
    // task is captured by reference, valid only while this caller waits; the abandoned flag keeps
    // a late run from touching it.
    m_platform->post([state, call, &task] {
        {
            std::lock_guard guard(state->lock);
            // The caller stopped waiting when the loop ended: task is gone with its stack.
            if (call->abandoned)
                return;
            call->started = true;
        }
        task();
        {
            std::lock_guard guard(state->lock);
            call->done = true;
        }
        state->changed.notify_all();
    });
    std::unique_lock guard(state->lock);
    // A task that started runs to its end: the loop cannot end while it runs on the loop's thread.
    state->changed.wait(guard, [&] { return call->done || (state->ended && !call->started); });
    // Still under the lock, so a closure that runs later sees abandoned and skips the task.
    if (!call->done)
        call->abandoned = true;
}

void App::spawn(std::function<void()> task)
{
    m_workers->spawn(std::move(task));
}

std::optional<std::filesystem::path> App::app_config_dir() const
{
    auto base = m_platform->user_dir(UserDir::Config);
    if (!base)
        return std::nullopt;
    // The user's config folder with the identifier below it, e.g. <config>/<identifier>; empty
    // when the backend has no such folder.
    return *base / m_context.config.identifier;
}

std::optional<std::filesystem::path> App::app_cache_dir() const
{
    auto base = m_platform->user_dir(UserDir::Cache);
    if (!base)
        return std::nullopt;
    return *base / m_context.config.identifier;
}

std::optional<std::filesystem::path> App::app_data_dir() const
{
    auto base = m_platform->user_dir(UserDir::Data);
    if (!base)
        return std::nullopt;
    return *base / m_context.config.identifier;
}

void App::on_window_event(WindowEvent const& event)
{
    if (m_window_event_handler)
        m_window_event_handler(*this, event);
    for (auto& component : m_components)
        component->on_window_event(*this, event);
    // A close request that no handler or component prevented destroys the window; its Destroyed
    // event arrives separately.
    if (event.kind == WindowEventKind::CloseRequested && !event.close_prevented()) {
        (void)m_platform->destroy_window(event.label);
        return;
    }
    if (event.kind == WindowEventKind::Destroyed) {
        // The label's event state is dropped; destroying the last window exits with status 0.
        m_events->forget_window(event.label);
        if (m_platform->window_labels().empty())
            exit(0);
    }
}

}
