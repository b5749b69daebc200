#include "framework/app.h"

#include "framework/bridge_script.h"
#include "framework/components/core.h"
#include "framework/fatal.h"
#include "framework/json_body.h"
#include "framework/platform.h"
#include "framework/system.h"

namespace fw {

namespace {

bool same_key(std::string const& a, std::string const& b)
{
    // Compare without an early exit so the time taken says nothing about the key.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}

Window::Window(App& app, std::string label)
    : m_app(&app)
    , m_label(std::move(label))
{
}

Result<void> Window::show() const
{
    return platform_of(*m_app).show(m_label);
}
Result<void> Window::hide() const
{
    return platform_of(*m_app).hide(m_label);
}
Result<void> Window::unminimize() const
{
    return platform_of(*m_app).unminimize(m_label);
}
Result<void> Window::set_focus() const
{
    return platform_of(*m_app).set_focus(m_label);
}
Result<void> Window::set_maximized(bool maximized) const
{
    return platform_of(*m_app).set_maximized(m_label, maximized);
}
Result<void> Window::set_title(std::string const& title) const
{
    return platform_of(*m_app).set_title(m_label, title);
}
Result<void> Window::set_icon(Image const& icon) const
{
    return platform_of(*m_app).set_icon(m_label, icon);
}
Result<void> Window::set_size(LogicalSize size) const
{
    return platform_of(*m_app).set_size(m_label, size);
}
Result<void> Window::set_position(LogicalPosition position) const
{
    return platform_of(*m_app).set_position(m_label, position);
}
Result<void> Window::close() const
{
    return platform_of(*m_app).destroy_window(m_label);
}
Result<bool> Window::is_maximized() const
{
    return platform_of(*m_app).is_maximized(m_label);
}
Result<bool> Window::is_minimized() const
{
    return platform_of(*m_app).is_minimized(m_label);
}
Result<bool> Window::is_fullscreen() const
{
    return platform_of(*m_app).is_fullscreen(m_label);
}
Result<bool> Window::is_visible() const
{
    return platform_of(*m_app).is_visible(m_label);
}
Result<bool> Window::is_focused() const
{
    return platform_of(*m_app).is_focused(m_label);
}
Result<double> Window::scale_factor() const
{
    return platform_of(*m_app).scale_factor(m_label);
}
Result<PhysicalPosition> Window::outer_position() const
{
    return platform_of(*m_app).outer_position(m_label);
}
Result<PhysicalSize> Window::inner_size() const
{
    return platform_of(*m_app).inner_size(m_label);
}
Result<PhysicalSize> Window::outer_size() const
{
    return platform_of(*m_app).outer_size(m_label);
}

Tray::Tray(App& app, std::string id)
    : m_app(&app)
    , m_id(std::move(id))
{
}

Result<void> Tray::set_menu(std::vector<MenuItem> const& menu) const
{
    return platform_of(*m_app).set_tray_menu(m_id, menu);
}
Result<void> Tray::set_tooltip(std::string const& tooltip) const
{
    return platform_of(*m_app).set_tray_tooltip(m_id, tooltip);
}
Result<void> Tray::remove() const
{
    return platform_of(*m_app).remove_tray(m_id);
}

void PlatformDeleter::operator()(Platform* platform) const
{
    delete platform;
}

Platform& platform_of(App& app)
{
    return app.platform();
}

// The backend's calls into the application.
class App::Host final : public PlatformHost {
public:
    explicit Host(App& app)
        : m_app(app)
    {
    }
    AssetResponse on_asset_request(std::string const& window_label, std::string const& path) override;
    void on_ipc(IpcMessage message, std::function<void(IpcAnswer)> answer) override;
    void on_window_event(WindowEvent const& event) override { m_app.on_window_event(event); }
    void on_tray_event(TrayEvent const& event) override
    {
        if (m_app.m_tray_event_handler)
            m_app.m_tray_event_handler(m_app, event);
    }
    void on_menu_event(std::string const& id) override
    {
        if (m_app.m_menu_event_handler)
            m_app.m_menu_event_handler(m_app, id);
    }

private:
    App& m_app;
};

Builder::Builder(PlatformPtr platform)
    : m_platform(std::move(platform))
    , m_invoke_key(make_invoke_key())
{
    m_bridge_script = render_bridge_script("linux", CHANNEL_FETCH_COMMAND, m_invoke_key);
}

Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;

Builder& Builder::component(std::unique_ptr<Component> component)
{
    m_components.push_back(std::move(component));
    return *this;
}

Builder& Builder::on_window_event(WindowEventHandler handler)
{
    m_window_event_handler = handler;
    return *this;
}

Builder& Builder::on_tray_event(TrayEventHandler handler)
{
    m_tray_event_handler = handler;
    return *this;
}

Builder& Builder::on_menu_event(MenuEventHandler handler)
{
    m_menu_event_handler = handler;
    return *this;
}

Builder& Builder::setup(SetupHook hook)
{
    m_setup = hook;
    return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler)
{
    m_invoke_handler = handler;
    return *this;
}

Result<std::unique_ptr<App>> Builder::build(AppContext context)
{
    if (!m_platform)
        return error("no platform to run on");
    std::unique_ptr<App> app(new App(std::move(*this), std::move(context)));
    for (auto& component : app->m_components) {
        if (auto result = component->setup(*app); !result)
            return error(std::string(component->name()) + ": " + result.error());
    }
    return app;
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
    for (auto& component : core_components())
        m_components.push_back(std::move(component));
    for (auto const& component : m_components)
        for (auto const& script : component->page_scripts())
            m_page_scripts += script + "\n";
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
    {
        std::lock_guard guard(m_loop_state->lock);
        m_loop_state->ended = false;
    }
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
    if (m_platform->has_window(options.label))
        return error("a window with the label `" + options.label + "` already exists");
    WindowOptions effective = options;
    if (!effective.icon)
        effective.icon = m_context.default_window_icon;
    WebviewSetup setup = webview_setup();
    setup.init_scripts.insert(setup.init_scripts.begin() + 1, render_window_script(options.label));
    if (auto result = m_platform->create_window(effective, setup); !result)
        return error(result.error());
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
    if (m_platform->on_main_thread()) {
        task();
        return;
    }
    struct Call {
        bool started { false };
        bool done { false };
        bool abandoned { false };
    };
    auto call = std::make_shared<Call>();
    auto state = m_loop_state;
    {
        std::lock_guard guard(state->lock);
        if (state->ended)
            return;
    }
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

AssetResponse App::Host::on_asset_request(std::string const&, std::string const& path)
{
    AssetResponse response;
    auto served = serve_asset(m_app.m_context.assets, m_app.m_context.config.content_security_policy, path, random_u64);
    if (!served) {
        response.status = 404;
        response.content_type = "text/plain; charset=utf-8";
        response.body.assign(served.error().begin(), served.error().end());
        return response;
    }
    response.content_type = served->content_type;
    response.body = std::move(served->body);
    if (served->policy)
        response.headers.emplace_back("Content-Security-Policy", *served->policy);
    return response;
}

void App::Host::on_ipc(IpcMessage message, std::function<void(IpcAnswer)> answer)
{
    auto refuse = [&](std::string const& text) { answer(IpcAnswer { false, Json(text).dump() }); };
    if (!message.top_frame)
        return refuse("IPC calls are only accepted from the top frame");
    if (message.invoke_key.empty() || !same_key(message.invoke_key, m_app.m_invoke_key))
        return refuse("invalid invoke key");
    if (message.body.size() > MAX_IPC_BODY)
        return refuse("IPC body too large");

    Invocation invocation;
    invocation.command = message.command;
    invocation.caller.window_label = message.window_label;
    invocation.caller.webview_label = message.window_label;
    invocation.caller.local = message.origin == APP_ORIGIN;
    invocation.caller.url = message.origin;
    if (message.content_type.starts_with("application/json")) {
        auto parsed = parse_json_body(message.body);
        if (!parsed)
            return refuse(parsed.error());
        invocation.payload = std::move(parsed->value);
        invocation.duplicate_keys = std::move(parsed->duplicate_keys);
    } else {
        invocation.payload = RawBody { std::move(message.body), std::move(message.headers) };
    }
    invocation.reply = Reply([answer = std::move(answer)](bool ok, Json value) {
        answer(IpcAnswer { ok, value.dump(-1, ' ', false, Json::error_handler_t::replace) });
    });

    auto const& command = invocation.command;
    if (command == CHANNEL_FETCH_COMMAND) {
        // No response of this host is ever split into channels.
        invocation.reply.reject("channel not found");
        return;
    }
    if (command.starts_with("plugin:")) {
        auto bar = command.find('|');
        if (bar == std::string::npos) {
            invocation.reply.reject("Command " + command + " not found");
            return;
        }
        auto allowed = check_command(m_app.m_context.permissions, invocation.caller, command);
        if (!allowed) {
            invocation.reply.reject(allowed.error());
            return;
        }
        invocation.scope = std::move(*allowed);
        std::string_view name = std::string_view(command).substr(7, bar - 7);
        std::string_view sub = std::string_view(command).substr(bar + 1);
        if (name == "event") {
            m_app.handle_event_command(sub, invocation);
            return;
        }
        for (auto& component : m_app.m_components) {
            if (component->name() == name && component->handle(m_app, sub, invocation))
                return;
        }
        invocation.reply.reject("Command " + command + " not found");
        return;
    }
    if (auto allowed = check_command(m_app.m_context.permissions, invocation.caller, command); !allowed) {
        invocation.reply.reject(allowed.error());
        return;
    }
    if (!m_app.m_invoke_handler || !m_app.m_invoke_handler(m_app, invocation))
        invocation.reply.reject("Command " + command + " not found");
}

void App::handle_event_command(std::string_view command, Invocation& invocation)
{
    auto const* args = invocation.json();
    if (!args || !args->is_object()) {
        invocation.reply.reject("invalid args for command `" + std::string(command) + "`: expected an object");
        return;
    }
    auto text = [&](char const* key) -> std::optional<std::string> {
        auto it = args->find(key);
        if (it == args->end() || !it->is_string())
            return std::nullopt;
        return it->get<std::string>();
    };
    auto event = text("event");
    if (!event || event->empty()) {
        invocation.reply.reject("invalid args `event` for command `" + std::string(command) + "`: missing event name");
        return;
    }
    if (command == "listen") {
        auto handler = args->find("handler");
        if (handler == args->end() || !handler->is_number_unsigned()) {
            invocation.reply.reject("invalid args `handler` for command `listen`: expected a callback id");
            return;
        }
        uint64_t id = m_next_listener++;
        {
            std::lock_guard guard(m_listeners_lock);
            m_page_listeners[id] = PageListener { invocation.caller.window_label, *event, handler->get<uint64_t>() };
        }
        invocation.reply.resolve(id);
    } else if (command == "unlisten") {
        auto event_id = args->find("eventId");
        if (event_id == args->end() || !event_id->is_number_unsigned()) {
            invocation.reply.reject("invalid args `eventId` for command `unlisten`: expected an id");
            return;
        }
        {
            std::lock_guard guard(m_listeners_lock);
            auto it = m_page_listeners.find(event_id->get<uint64_t>());
            if (it != m_page_listeners.end() && it->second.window_label == invocation.caller.window_label)
                m_page_listeners.erase(it);
        }
        invocation.reply.resolve(nullptr);
    } else if (command == "emit") {
        auto payload = args->contains("payload") ? (*args)["payload"] : Json();
        emit(*event, payload);
        invocation.reply.resolve(nullptr);
    } else if (command == "emit_to") {
        auto target = text("target");
        if (!target) {
            invocation.reply.reject("invalid args `target` for command `emit_to`: expected a window label");
            return;
        }
        auto payload = args->contains("payload") ? (*args)["payload"] : Json();
        emit_to(*target, *event, payload);
        invocation.reply.resolve(nullptr);
    } else {
        invocation.reply.reject("Command plugin:event|" + std::string(command) + " not found");
    }
}

void App::deliver_to_page(std::string const& label, std::string const& event, Json const& payload)
{
    std::vector<std::pair<uint64_t, uint64_t>> targets;
    {
        std::lock_guard guard(m_listeners_lock);
        for (auto const& [id, listener] : m_page_listeners)
            if (listener.window_label == label && listener.event == event)
                targets.emplace_back(id, listener.handler);
    }
    for (auto const& [id, handler] : targets) {
        Json message = { { "event", event }, { "id", id }, { "payload", payload } };
        auto script = std::string("window.") + INTERNALS_GLOBAL + ".runCallback(" + std::to_string(handler) + ", "
            + message.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
        (void)m_platform->eval(label, script);
    }
}

void App::emit(std::string const& event, Json const& payload)
{
    if (!m_platform->on_main_thread()) {
        post([this, event, payload] { emit(event, payload); });
        return;
    }
    for (auto const& label : m_platform->window_labels())
        deliver_to_page(label, event, payload);
    std::vector<std::shared_ptr<EventListener>> natives;
    {
        std::lock_guard guard(m_listeners_lock);
        for (auto const& [id, listener] : m_native_listeners)
            if (listener.event == event)
                natives.push_back(listener.listener);
    }
    for (auto const& listener : natives)
        (*listener)(payload);
}

void App::emit_to(std::string const& label, std::string const& event, Json const& payload)
{
    if (!m_platform->on_main_thread()) {
        post([this, label, event, payload] { emit_to(label, event, payload); });
        return;
    }
    deliver_to_page(label, event, payload);
}

uint64_t App::listen(std::string const& event, EventListener listener)
{
    uint64_t id = m_next_listener++;
    std::lock_guard guard(m_listeners_lock);
    m_native_listeners[id] = NativeListener { event, std::make_shared<EventListener>(std::move(listener)) };
    return id;
}

void App::unlisten(uint64_t id)
{
    std::lock_guard guard(m_listeners_lock);
    m_native_listeners.erase(id);
}

void App::on_window_event(WindowEvent const& event)
{
    if (m_window_event_handler)
        m_window_event_handler(*this, event);
    for (auto& component : m_components)
        component->on_window_event(*this, event);
    if (event.kind == WindowEventKind::CloseRequested && !event.close_prevented()) {
        (void)m_platform->destroy_window(event.label);
        return;
    }
    if (event.kind == WindowEventKind::Destroyed) {
        {
            std::lock_guard guard(m_listeners_lock);
            std::erase_if(
                m_page_listeners, [&](auto const& entry) { return entry.second.window_label == event.label; });
        }
        if (m_platform->window_labels().empty())
            exit(0);
    }
}

}
